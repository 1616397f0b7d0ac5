#include "app/ControllerList.h"

#include <QComboBox>
#include <QMenu>
#include <exception>

#include "parts/PadParts.h"
#include "platform/dinput/native.h"
#include "platform/text.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

TControllerList::TControllerList(QComboBox& box, TCatalogue& catalogue)
    : QObject(&box), FBox(box), FCatalogue(catalogue) {
  // Each pass reads the selected line's device index: keep it with the
  // selection rather than asking the list's model on every pass.
  connect(&FBox, &QComboBox::currentIndexChanged, this, [this](int position) {
    FSelectedDevice = position < 0 ? -1 : FBox.itemData(position).toInt();
    emit SelectionChanged(FSelectedDevice);
  });
  connect(&FBox, &QComboBox::activated, this, [this] { emit Picked(); });
  FBox.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&FBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(&FBox);
    menu.addActions(FMenu);
    menu.exec(FBox.mapToGlobal(at));
  });
  // Controllers plugged in while the program runs join the list; looking is
  // one read() of a change notification when nothing was plugged in.
  FArrivals.setInterval(kArrivalsMs);
  connect(&FArrivals, &QTimer::timeout, this, [this] {
    AddArrived();
    // The batteries about every two seconds: the driver reports them slowly.
    if (++FLooks % 10 == 0) DescribeParts();
  });
}

void TControllerList::Fill(TdxInputManager& manager) {
  FManager = &manager;
  FBox.clear();
  for (const TCatalogueLine& line : FCatalogue.Build(manager)) FBox.addItem(line.Text, line.Device);
  DescribeParts();
  if (FBox.count() > 0) {
    FBox.setCurrentIndex(0);
    emit Picked();
  }
  FArrivals.start();
}

void TControllerList::Stop() {
  FArrivals.stop();
  FManager = nullptr;
}

void TControllerList::AddArrived() {
  if (!FManager) return;
  for (const std::int32_t device : FManager->AddArrivedControllers(FSelectedDevice)) {
    const auto line = FCatalogue.Describe(*FManager, device);
    if (!line) continue;
    // A slot whose controller was gone now stands for the new one.
    if (const int position = FBox.findData(device); position >= 0) {
      FBox.setItemText(position, line->Text);
      continue;
    }
    // Lines, indexes and the selection stay; into an empty list the first
    // controller plugged in comes selected, as at start-up.
    const bool first = FBox.count() == 0;
    FBox.addItem(line->Text, line->Device);
    DescribeParts();
    if (first) {
      FBox.setCurrentIndex(0);
      emit Picked();
    }
  }
}

void TControllerList::DescribeParts() {
  if (!FManager) return;
  for (int position = 0; position < FBox.count(); ++position) {
    dinput::IDirectInputDevice8A* joystick = FManager->Joystick(FBox.itemData(position).toInt());
    const std::string parts = parts::PartsSummary(parts::PartsOf(joystick));
    FBox.setItemData(
        position, parts.empty() ? QVariant() : QVariant(QString::fromStdString(Printable(parts))),
        Qt::ToolTipRole);
  }
}

IDirectInputDevice8A* TControllerList::SelectedJoystick() const {
  return FManager ? FManager->Joystick(FSelectedDevice) : nullptr;
}

bool TControllerList::Select(int device) {
  const int position = FBox.findData(device);
  if (position < 0) return false;
  FBox.setCurrentIndex(position);
  emit Picked();
  return true;
}
