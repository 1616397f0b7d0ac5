// Report… in the details: the followed controller's report made (a few
// seconds recorded off the window's thread, the serial and MAC left out
// where asked), shown, put beside an earlier report, and saved as HTML
// with its JSON, or as a PDF of the same pages made by Qt's own writer.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_work.h"
#include "report/Report.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTextBrowser;

namespace report {

// A plot painted, for the PDF and the preview.
QImage PlotImage(const TPlot& plot);

class TReportWindow : public QWidget {
  Q_OBJECT
 public:
  // `benches` gives what was taken this session, asked when a report is made.
  TReportWindow(QWidget* parent, std::function<std::vector<TBench>()> benches);

  void Follow(dinput::IDirectInputDevice8A* device, const TCoverageModel* measured);
  // Makes the report: the seconds are recorded off the window's thread.
  void MakeClick();
  bool Making() const { return FWork.Busy(); }
  bool HasReport() const { return FReport.has_value(); }
  const TReportInput& Report() const { return *FReport; }
  // "" or why not.
  std::string CompareWith(const std::string& path);
  std::string SaveHtmlTo(const std::string& path);
  // The name the save dialogs offer: the controller's ids and today's date
  // ("report-054c-09cc-2027-01-04.html").
  std::string SuggestedName(const char* extension) const;
  std::string SavePdfTo(const std::string& path);
  QLabel* StatusLabel() const { return FStatus; }
  QCheckBox* AnonymousBox() const { return FAnonymous; }
  QDoubleSpinBox* SecondsBox() const { return FSeconds; }

 signals:
  void Made();

 protected:
  void hideEvent(QHideEvent* e) override;

 private:
  void Show();
  TReportInput Shown() const;  // anonymised where asked

  std::function<std::vector<TBench>()> FBenches;
  dinput::IDirectInputDevice8A* FDevice = nullptr;
  const TCoverageModel* FMeasured = nullptr;
  std::optional<TReportInput> FReport;
  std::optional<figures::TSheet> FEarlier;
  TWindowWork FWork{this};
  QDoubleSpinBox* FSeconds;
  QCheckBox* FAnonymous;
  QPushButton* FMake;
  QPushButton* FSaveHtml;
  QPushButton* FSavePdf;
  QLabel* FStatus;
  QTextBrowser* FPreview;
};

}  // namespace report
