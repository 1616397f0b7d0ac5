// The stick test's picture: the boundary the stick reached in each degree,
// drawn against the range's circle and against its square (a square
// gate), the newest positions, and the stick now. Rendered into an image
// apart from the widget that shows it.
#pragma once

#include <QImage>
#include <QPalette>
#include <QWidget>
#include <array>
#include <vector>

namespace stick {

struct TPolarPicture {
  bool HasBoundary = false;
  std::array<double, 360> Boundary{};        // % of the half range, 0: none
  std::vector<std::array<double, 2>> Trail;  // x right, y up, 1 at the range's edge
  bool HasNow = false;
  std::array<double, 2> Now{};
};

QImage RenderPolar(const TPolarPicture& picture, QSize size, const QPalette& palette,
                   const QFont& font);

class TPolarView : public QWidget {
 public:
  explicit TPolarView(QWidget* parent = nullptr);
  void SetPicture(TPolarPicture picture);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TPolarPicture FPicture;
};

}  // namespace stick
