// Every absolute axis of the followed controller as a table: the slot it
// feeds and SDL's number for it, its native range, bits, fuzz, flat and
// resolution, its value, and what the coverage model has seen of it
// (smallest step, lowest and highest value, noise).
#pragma once

#include <QAbstractTableModel>

#include "measure/Coverage.h"
#include "platform/dinput/native.h"
#include "sdl/SdlLayout.h"

class TAxesTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TAxesTableModel(const TCoverageModel& details, QObject* parent = nullptr);

  // The axes as they stand now; rows change only when their number does,
  // and only the cells whose text changed are announced.
  void Update(const dinput::TNativeInfo& info);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  QString Text(std::size_t row, int column) const;

  const TCoverageModel& FDetails;
  std::vector<dinput::TNativeAxis> FAxes;
  sdl::TSdlLayout FSdl;
  std::vector<QStringList> FShown;  // the text of each cell, as last announced
};
