/*
 * Shows a controller's report in a window and saves it as HTML or PDF. Making one records on a
 * worker thread, then a closing step merges the recording with what the details have measured and
 * stores it in FReport. The preview and both savers read that stored report through Shown, so the
 * anonymous box acts on them alike without a new recording. Following another controller stops the
 * work and drops the report, and an earlier report's sheet, once accepted, is set beside the
 * current one.
 */
#include "report/ReportWindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <ctime>
#include <memory>

#include "platform/qtext.h"
#include "platform/text.h"
#include "platform/tick.h"
#include "report/Gather.h"

namespace report {

// Paints the same drawing the HTML carries as SVG, one unit to a pixel. Fractions of the size are
// cut off: a width of 300.7 gives 300 pixels.
QImage PlotImage(const TPlot& plot) {
  QImage image(QSize(static_cast<int>(plot.Width), static_cast<int>(plot.Height)),
               QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is filled before anything is painted.
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x99, 0x99, 0x99));
  // An outline is drawn one pixel beyond its rectangle's width and height. For a 200 by 100 image
  // the rectangle becomes 199 by 99, which keeps the right and bottom edges inside.
  p.drawRect(image.rect().adjusted(0, 0, -1, -1));
  for (const TPlot::TPath& path : plot.Paths) {
    QPolygonF line;
    for (const auto& [x, y] : path.Points) line << QPointF(x, y);
    QPen pen(QColor(QString::fromStdString(path.Colour)), path.Thickness);
    if (path.Dashed) pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    // The painter keeps its brush between paths, so an unfilled path must set the empty one or it
    // would take the last colour. Filled shows only on a closed path, as drawPolyline does not use
    // the brush.
    p.setBrush(path.Filled ? QBrush(QColor(QString::fromStdString(path.Colour))) : QBrush());
    if (path.Closed)
      p.drawPolygon(line);
    else
      p.drawPolyline(line);
  }
  QFont font = p.font();
  // Pixels and not points, so the words keep their size against the plot whatever the screen's
  // resolution.
  font.setPixelSize(12);
  p.setFont(font);
  for (const TPlot::TText& t : plot.Texts) {
    p.setPen(QColor(QString::fromStdString(t.Colour)));
    // The point is the left end of the baseline, so the words stand above Y and not below it.
    p.drawText(QPointF(t.X, t.Y), Q(t.Words));
  }
  return image;
}

namespace {

// The report made in the window holds what the details measured.
constexpr const char* kSinceReset = "since Reset in the details";

// The report for Qt's own layout, its plots as the document's images.
void Load(QTextDocument& doc, const TReportInput& in, const figures::TSheet* earlier) {
  std::vector<TPlot> plots;
  const std::string html = ReportHtmlForPrint(in, ReportSheet(in), earlier, plots);
  // The images go in before the HTML, so that they are there when the document looks them up by
  // name. The first plot is "plot:0"; the names must match those ReportHtmlForPrint wrote, in the
  // same order.
  for (std::size_t i = 0; i < plots.size(); ++i)
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("plot:%1").arg(i)),
                    PlotImage(plots[i]));
  doc.setHtml(Q(html));
}

}  // namespace

// The benches function may be empty. It is not called here but when a report is finished, so
// benches taken while the window is open are included.
TReportWindow::TReportWindow(QWidget* parent, std::function<std::vector<TBench>()> benches)
    : QWidget(parent, Qt::Window), FBenches(std::move(benches)) {
  setObjectName(QStringLiteral("fmReport"));
  setWindowTitle(QStringLiteral("Report"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Record for"), this));
  FSeconds = new QDoubleSpinBox(this);
  FSeconds->setObjectName(QStringLiteral("sbReportSeconds"));
  // Sets the length of the recording alone: the axes, buttons and rate come from what the details
  // have gathered since their Reset.
  FSeconds->setRange(1, 60);
  FSeconds->setValue(3);
  FSeconds->setSuffix(QStringLiteral(" s"));
  FSeconds->setToolTip(
      QStringLiteral("Move the controls meanwhile: the recording goes into the "
                     "report for a driver's maintainer"));
  top->addWidget(FSeconds);
  FAnonymous = new QCheckBox(QStringLiteral("Leave out the serial and the MAC"), this);
  FAnonymous->setObjectName(QStringLiteral("cbAnonymous"));
  top->addWidget(FAnonymous);
  FMake = new QPushButton(QStringLiteral("Make the report"), this);
  FMake->setObjectName(QStringLiteral("btMakeReport"));
  top->addWidget(FMake);
  auto* compare = new QPushButton(QStringLiteral("Compare with…"), this);
  compare->setObjectName(QStringLiteral("btCompareReport"));
  compare->setToolTip(QStringLiteral("Each figure beside an earlier report's (its .json file)"));
  top->addWidget(compare);
  FSaveHtml = new QPushButton(QStringLiteral("Save HTML…"), this);
  FSaveHtml->setObjectName(QStringLiteral("btSaveHtml"));
  FSavePdf = new QPushButton(QStringLiteral("Save PDF…"), this);
  FSavePdf->setObjectName(QStringLiteral("btSavePdf"));
  top->addWidget(FSaveHtml);
  top->addWidget(FSavePdf);
  top->addStretch(1);
  layout->addLayout(top);
  FStatus = new QLabel(
      QStringLiteral("Make the report: it records a few seconds of the controller."), this);
  FStatus->setObjectName(QStringLiteral("lbReportStatus"));
  // File paths and error texts are shown here; by default a label would render text that looks
  // like markup.
  FStatus->setTextFormat(Qt::PlainText);
  FStatus->setWordWrap(true);
  layout->addWidget(FStatus);
  FPreview = new QTextBrowser(this);
  FPreview->setObjectName(QStringLiteral("tbReport"));
  // A clicked link would otherwise replace the report in the preview.
  FPreview->setOpenLinks(false);
  layout->addWidget(FPreview, 1);
  // Nothing can be saved until the closing step of MakeClick has stored a report and enables both.
  FSaveHtml->setEnabled(false);
  FSavePdf->setEnabled(false);
  resize(900, 800);
  connect(FMake, &QPushButton::clicked, this, &TReportWindow::MakeClick);
  // Redraws from the stored report, so the box can be changed back and forth; with no report yet
  // it does nothing.
  connect(FAnonymous, &QCheckBox::toggled, this, [this] { Show(); });
  connect(compare, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("An earlier report"),
                                                      QString(), QStringLiteral("JSON (*.json)"));
    if (!path.isEmpty()) CompareWith(path.toStdString());
  });
  connect(FSaveHtml, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save the report"),
                                     Q(SuggestedName("html")), QStringLiteral("HTML (*.html)"));
    if (!path.isEmpty()) SaveHtmlTo(path.toStdString());
  });
  connect(FSavePdf, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save the report as PDF"),
                                     Q(SuggestedName("pdf")), QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty()) SavePdfTo(path.toStdString());
  });
}

// Both pointers are kept and read later, so they must stay valid until another call replaces them.
// Calling again with the same pair does nothing, which keeps a running recording and a made report
// alive.
void TReportWindow::Follow(dinput::IDirectInputDevice8A* device, const TCoverageModel* measured) {
  if (device == FDevice && measured == FMeasured) return;
  // Stopped before the pointers change, because the closing step of the work reads both of them.
  FWork.Stop();
  FDevice = device;
  FMeasured = measured;
  // The report was of the former controller. With it gone, Show and the two savers return early.
  FReport.reset();
  // Named after the controller, as its file is.
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  setWindowTitle(source ? QStringLiteral("Report: ") + Q(Printable(source->NativeInfo().Name))
                        : QStringLiteral("Report"));
  FMake->setEnabled(device != nullptr);
  FSaveHtml->setEnabled(false);
  FSavePdf->setEnabled(false);
  FPreview->clear();
}

std::string TReportWindow::SuggestedName(const char* extension) const {
  dinput::INativeSource* source = FDevice ? dinput::NativeSourceOf(FDevice) : nullptr;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[80];
  // With no source the identity is 0000-0000. The year counts from 1900 and the month from 0, so
  // 130 and 0 are written as 2030-01.
  std::snprintf(name, sizeof(name), "report-%04x-%04x-%04d-%02d-%02d.%s",
                source ? source->NativeInfo().Vendor : 0, source ? source->NativeInfo().Product : 0,
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, extension);
  return name;
}

// A hidden window does not go on recording. MakeClick had disabled the button, so it is given back
// here without relying on the closing step.
void TReportWindow::hideEvent(QHideEvent* e) {
  FWork.Stop();
  FMake->setEnabled(FDevice != nullptr);
  QWidget::hideEvent(e);
}

void TReportWindow::MakeClick() {
  if (!FDevice || !FMeasured || FWork.Busy()) return;
  const double seconds = FSeconds->value();
  // The first facts are read on this thread before the work starts, so the worker never touches
  // the live measurements. Both objects are on the heap because this method returns while the
  // recording is still going on.
  auto system = std::make_shared<TReportInput>(DeviceFacts(FDevice, *FMeasured, kSinceReset, {}));
  auto motion = std::make_shared<TMotionOpen>(OpenMotionFor(FDevice));
  FMake->setEnabled(false);
  FStatus->setText(QStringLiteral("Recording %1 s: move every control, press every button (a pad "
                                  "with motion sensors: leave it still)…")
                       .arg(seconds));
  // The work has two halves. The first runs on the worker and touches only the shared objects and
  // the stop flag; the function it returns changes widgets, which Qt allows on the GUI thread
  // alone.
  const bool started = FWork.Start([this, system, motion, seconds]() -> std::function<void()> {
    SystemFacts(*system, seconds, std::move(*motion), [this] { return FWork.Stopping(); });
    return [this, system] {
      // What the details measured meanwhile, taken as the report ends.
      TReportInput in = DeviceFacts(FDevice, *FMeasured, kSinceReset,
                                    FBenches ? FBenches() : std::vector<TBench>{});
      // The worker is done with the shared input by now, so it can be moved out of.
      TakeSystemFacts(in, std::move(*system));
      FReport = std::move(in);
      FMake->setEnabled(true);
      FSaveHtml->setEnabled(true);
      FSavePdf->setEnabled(true);
      FStatus->setText(
          QStringLiteral("Made: save it as HTML (with its figures as JSON) or as a PDF."));
      Show();
      // Sent last, so whoever listens finds the report stored and the preview filled.
      emit Made();
    };
  });
  // No closing step will come in this case, so the button is enabled again here.
  if (!started) {
    FMake->setEnabled(true);
    FStatus->setText(QStringLiteral("The report could not be made: no thread to record on."));
  }
}

// A report must have been made: the optional is dereferenced unchecked, and the callers test it
// first. The result is a copy, so the stored report keeps its serial and clearing the box brings
// it back.
TReportInput TReportWindow::Shown() const {
  return FAnonymous->isChecked() ? Anonymised(*FReport) : *FReport;
}

void TReportWindow::Show() {
  if (!FReport) return;
  // Owned by the preview, and filled before it is shown.
  auto* doc = new QTextDocument(FPreview);
  Load(*doc, Shown(), FEarlier ? &*FEarlier : nullptr);
  FPreview->setDocument(doc);
}

// Returns "" or the reason, which the status line shows too. The sheet is read into a local and
// moved over only once accepted, so a failed try leaves an earlier comparison in place.
std::string TReportWindow::CompareWith(const std::string& path) {
  figures::TSheet earlier;
  std::string why;
  if (figures::ReadSheet(path, earlier, why)) {
    if (earlier.Kind != "report") {
      // Falls through to the status line below, as does a failed Compare through its empty branch
      // with the reason it set.
      why = "it holds a " + earlier.Kind + " test's figures, not a report's";
    } else if (std::vector<figures::TCompared> c;
               FReport && !figures::Compare(earlier, ReportSheet(*FReport), c, why)) {
    } else {
      FEarlier = std::move(earlier);
      FStatus->setText(QStringLiteral("Beside ") + Q(Printable(path)));
      Show();
      return "";
    }
  }
  FStatus->setText(QStringLiteral("Not compared: ") + Q(Printable(why)));
  return why;
}

std::string TReportWindow::SaveHtmlTo(const std::string& path) {
  if (!FReport) return "no report made yet";
  std::string json;
  // The path of the JSON comes back through the last argument, for the status line to name both
  // files.
  const std::string failed = WriteReport(Shown(), FEarlier ? &*FEarlier : nullptr, path, json);
  FStatus->setText(failed.empty() ? QStringLiteral("Saved: ") + Q(Printable(path)) +
                                        QStringLiteral(" and ") + Q(Printable(json))
                                  : QStringLiteral("Not saved: ") + Q(Printable(failed)));
  return failed;
}

std::string TReportWindow::SavePdfTo(const std::string& path) {
  if (!FReport) return "no report made yet";
  // A document of its own, so laying it out for paper leaves the preview as it is.
  QTextDocument doc;
  Load(doc, Shown(), FEarlier ? &*FEarlier : nullptr);
  QPdfWriter writer(Q(path));
  writer.setTitle(QStringLiteral("Controller report: ") + Q(Printable(FReport->Info.Name)));
  writer.setCreator(QStringLiteral("Tamric axiscope"));
  doc.print(&writer);
  // The writer says nothing of a failure: the file is looked at.
  QFile written(Q(path));
  // The size is 0 for a missing file as well as for an empty one, so one test covers both.
  const std::string failed = written.size() > 0 ? "" : path + ": it could not be written";
  FStatus->setText(failed.empty() ? QStringLiteral("Saved: ") + Q(Printable(path))
                                  : QStringLiteral("Not saved: ") + Q(Printable(failed)));
  return failed;
}

}  // namespace report
