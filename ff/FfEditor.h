// The effect editor the details' panel and the bench share: a kind, its
// parameters by the terminal's names, and the cap. The effect it describes
// is made as the terminal makes it (ParseEffect, then CapForces), so what
// the window plays is what the line it shows would play.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "platform/dinput/force_feedback.h"

class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QSpinBox;

namespace ff {

class TFfEditor : public QWidget {
  Q_OBJECT
 public:
  // A parameter a row shows, by its terminal name, whatever the kind (one
  // the kind has not is left out of its effect): a number with its caption
  // before it, or a switch (0..1) with its caption beside it. "cap" places
  // the cap.
  struct TField {
    const char* Name;
    const char* Object;  // the widget's name
    QString Caption, Suffix;
    int Min = 0, Max = 0, Step = 1;
  };
  // The bench's form: every parameter the kind has, made afresh as the
  // kind changes; its widgets named `prefix` + "Kind", "Cap", "_" + name.
  TFfEditor(const QString& prefix, QWidget* parent);
  // The panel's row: `fields` in that order, after the kind.
  TFfEditor(const QString& prefix, const std::vector<TField>& fields, QWidget* parent);

  // The kinds offered, with their captions ("" for the terminal's name).
  void SetKinds(const std::vector<dinput::EFfKind>& kinds, const QStringList& captions = {});
  // The kind chosen; false where none is offered.
  bool Kind(dinput::EFfKind& kind) const;
  // The effect described, its forces held to the cap: "" or why not;
  // `held` says what the cap held.
  std::string Effect(dinput::TFfEffect& effect, std::string* held = nullptr) const;
  // The same effect as the terminal takes it, with only what differs from
  // what the terminal starts with; `controller` is how the terminal names
  // the device (its event node, which every command takes for its number).
  QString TerminalLine(const QString& controller = QStringLiteral("N")) const;

  QComboBox* KindBox() const { return FKind; }
  QSpinBox* CapBox() const { return FCap; }
  // A parameter's box by its terminal name (a switch's is its QCheckBox).
  QWidget* Parameter(const QString& name) const;

 signals:
  // The kind, a parameter or the cap changed.
  void Changed();

 private:
  void KindChanged();
  // The words of the effect after its kind: name=value for each parameter
  // the kind has, and the cap where forces are held.
  std::vector<std::string> Words(dinput::EFfKind kind, bool changedOnly) const;
  int ValueOf(QWidget* box) const;

  QString FPrefix;
  bool FRow;
  std::vector<dinput::EFfKind> FKinds;
  QComboBox* FKind;
  QSpinBox* FCap;
  QFormLayout* FForm = nullptr;                      // the bench's
  std::vector<std::pair<QString, QWidget*>> FBoxes;  // the parameters shown, by name
};

}  // namespace ff
