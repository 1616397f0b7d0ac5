// Small widgets the designer form uses: a panel with a caption that reports
// its resizes and clicks, a plot view showing the chart image, and a label
// that reports clicks and the mouse entering and leaving it.
#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QWidget>

class TPanel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString caption READ caption WRITE setCaption)
 public:
  explicit TPanel(QWidget* parent = nullptr) : QFrame(parent) {}
  QString caption() const { return FCaption; }
  void setCaption(const QString& c) {
    FCaption = c;
    update();
  }

 signals:
  void resized();
  void clicked();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  QString FCaption;
};

// Shows the chart image one pixel per pixel; repaints only what it is told.
class TPlotView : public QWidget {
  Q_OBJECT
 public:
  TPlotView(const QImage& image, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const QImage& FImage;
};

class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLinkLabel(QWidget* parent = nullptr) : QLabel(parent) {}

 signals:
  void clicked();
  void mouseEntered();
  void mouseLeft();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
};

// A group box drawn as the designed form has it: the frame's top line runs
// through the middle of the caption, so the controls placed just under the
// caption stay clear of the frame.
class TGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit TGroupBox(QWidget* parent = nullptr) : QGroupBox(parent) {}
  // The row of the frame's top line.
  int FrameTop() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
};
