/*
 * Turns the axes of one controller into rows of finished text and tells the views only about what
 * changed. Update stores the axes and the SDL layout, lets Text build each cell from them and from
 * the coverage model, and compares the result with FShown. The views are then answered from FShown
 * alone, so painting computes no figures. The coverage model is held by reference: it must live as
 * long as this table is updated, and has to take in new frames before Update for the cells to show
 * them.
 */
#include "details/AxesTableModel.h"

#include "measure/Format.h"

namespace {

// "SDL": the axis's number in SDL's evdev driver (a0, ...; a hat's
// directions, h0.8/h0.2), as games built on SDL name it.
const char* const kHeaders[] = {"Axis", "Slot", "SDL",   "Min",      "Max", "Bits", "Fuzz",
                                "Flat", "Res",  "Value", "Min step", "Low", "High", "Noise 1 s"};
// Text picks its cells by number in the order of the headings, so a heading added, removed or
// moved needs the same change in Text's cases. The last column is the one its default branch
// fills.
constexpr int kColumns = static_cast<int>(std::size(kHeaders));

}  // namespace

TAxesTableModel::TAxesTableModel(const TCoverageModel& details, QObject* parent)
    : QAbstractTableModel(parent), FDetails(details) {}

int TAxesTableModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent gets zero rows.
  return parent.isValid() ? 0 : static_cast<int>(FShown.size());
}

int TAxesTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant TAxesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kColumns)
    return {};
  return QString::fromLatin1(kHeaders[section]);
}

QVariant TAxesTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(FShown.size())) return {};
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                   : Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  return FShown[static_cast<std::size_t>(index.row())][index.column()];
}

QString TAxesTableModel::Text(std::size_t i, int column) const {
  const dinput::TNativeAxis& a = FAxes[i];
  const auto& coverage = FDetails.Axes();
  // The coverage may hold fewer axes than the device lists; an axis beyond its end counts as
  // unseen.
  const bool seen = i < coverage.size() && coverage[i].Seen;
  const TAxisCoverage c = i < coverage.size() ? coverage[i] : TAxisCoverage{};
  const QString none = QStringLiteral("-");
  switch (column) {
    case 0: return QString::fromStdString(a.Name);
    case 1: return QString::fromStdString(SlotName(a.Slot));
    case 2: {
      const std::string sdl = sdl::SdlAbsName(FSdl, a.Code);
      return sdl.empty() ? none : QString::fromStdString(sdl);
    }
    case 3: return QString::number(a.Min);
    case 4: return QString::number(a.Max);
    case 5: return QString::number(RangeBits(a.Min, a.Max));
    case 6: return QString::number(a.Fuzz);
    case 7: return QString::number(a.Flat);
    case 8: return QString::number(a.Resolution);
    // Until the coverage has seen the axis, the value read with the device's info is shown.
    case 9: return QString::number(seen ? c.Last : a.Value);
    case 10: return c.MinStep ? QString::number(c.MinStep) : none;
    case 11: return seen ? QString::number(c.Low) : none;
    case 12: return seen ? QString::number(c.High) : none;
    default:
      if (!seen) return none;
      // Noise is what an axis does at rest: a second that spans a move
      // (2% of the range) is no noise.
      return IsMoving(c.Noise, a.Min, a.Max) ? QStringLiteral("moving") : QString::number(c.Noise);
  }
}

void TAxesTableModel::Update(const dinput::TNativeInfo& info) {
  FAxes = info.Axes;
  FSdl = sdl::SdlLayoutOf(info);
  if (FAxes.size() != FShown.size()) {
    beginResetModel();
    // Rows are filled between the two reset calls, so a view asking afterwards finds complete
    // cells. Each row gets kColumns texts, which the comparison below relies on when it indexes by
    // column.
    FShown.assign(FAxes.size(), QStringList());
    for (std::size_t i = 0; i < FAxes.size(); ++i)
      for (int column = 0; column < kColumns; ++column) FShown[i] << Text(i, column);
    endResetModel();
    return;
  }
  for (std::size_t i = 0; i < FAxes.size(); ++i)
    for (int column = 0; column < kColumns; ++column) {
      QString text = Text(i, column);
      if (FShown[i][column] == text) continue;
      // Stored before the signal, because a view may call data() while dataChanged is being
      // delivered.
      FShown[i][column] = std::move(text);
      const QModelIndex cell = index(static_cast<int>(i), column);
      emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}
