/*
 * Builds the widgets that describe one force-feedback effect and turns their state into the words
 * the terminal command takes. One constructor makes a form whose parameter rows are rebuilt
 * whenever the kind changes, the other a fixed row of chosen fields. Both fill FBoxes, from which
 * Words makes name=value text; Effect parses that text into an effect and TerminalLine shows it as
 * a command. SetKinds has to be called before there is a kind to edit, and changes are announced
 * through the Changed signal.
 */
#include "ff/FfEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include "ff/FfArgs.h"
#include "platform/qtext.h"

namespace ff {

using dinput::EFfKind;

namespace {

// The caps forces are held to: a motor can hurt a hand (rumble is no force
// and is not held).
QSpinBox* CapBox(const QString& name, QWidget* parent) {
  auto* cap = new QSpinBox(parent);
  cap->setObjectName(name);
  cap->setRange(1, 100);
  cap->setValue(dinput::TFfEffect{}.CapPercent);
  return cap;
}

// The parameter `name` of a kind, with the range the terminal takes.
const TParameterInfo* InfoOf(const std::vector<TParameterInfo>& all, const std::string& name) {
  // The result points into the caller's vector, so callers keep that vector in a local for as long
  // as they use the pointer.
  for (const TParameterInfo& p : all)
    if (p.Name == name) return &p;
  return nullptr;
}

}  // namespace

TFfEditor::TFfEditor(const QString& prefix, QWidget* parent)
    : QWidget(parent), FPrefix(prefix), FRow(false) {
  FForm = new QFormLayout(this);
  FForm->setContentsMargins(0, 0, 0, 0);
  FKind = new QComboBox(this);
  FKind->setObjectName(QStringLiteral("cb") + prefix + QStringLiteral("Kind"));
  FForm->addRow(QStringLiteral("Type"), FKind);
  FCap = ff::CapBox(QStringLiteral("sb") + prefix + QStringLiteral("Cap"), this);
  FCap->setSuffix(QStringLiteral(" %"));
  FCap->setToolTip(
      QStringLiteral("A motor can hurt a hand: forces are held to this (rumble is not)"));
  FForm->addRow(QStringLiteral("Cap"), FCap);
  // The kind goes through KindChanged, which rebuilds the rows and then emits Changed itself; the
  // cap needs no rebuild and emits directly.
  connect(FKind, &QComboBox::currentIndexChanged, this, &TFfEditor::KindChanged);
  connect(FCap, &QSpinBox::valueChanged, this, &TFfEditor::Changed);
}

TFfEditor::TFfEditor(const QString& prefix, const std::vector<TField>& fields, QWidget* parent)
    : QWidget(parent), FPrefix(prefix), FRow(true) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  FKind = new QComboBox(this);
  FKind->setObjectName(QStringLiteral("cb") + prefix + QStringLiteral("Kind"));
  row->addWidget(FKind);
  FCap = ff::CapBox(QStringLiteral("sb") + prefix + QStringLiteral("Cap"), this);
  for (const TField& f : fields) {
    // The cap has its own widget and is not put in FBoxes; Words adds it separately, so it appears
    // once.
    if (std::string(f.Name) == "cap") {
      FCap->setSuffix(f.Suffix);
      FCap->setToolTip(QStringLiteral("The most a force may be; rumble is not held"));
      row->addWidget(FCap);
      continue;
    }
    QWidget* box = nullptr;
    // A 0..1 range becomes a switch that starts on, and ValueOf reads it back as 1 or 0.
    if (f.Max == 1 && f.Min == 0) {
      auto* check = new QCheckBox(f.Caption, this);
      check->setChecked(true);
      connect(check, &QCheckBox::toggled, this, &TFfEditor::Changed);
      box = check;
    } else {
      auto* spin = new QSpinBox(this);
      spin->setRange(f.Min, f.Max);
      spin->setSingleStep(f.Step);
      spin->setSuffix(f.Suffix);
      // What an effect starts with, as the terminal has it.
      for (EFfKind kind : {EFfKind::Rumble, EFfKind::Constant, EFfKind::Sine}) {
        const std::vector<TParameterInfo> has = EditorParameters(kind);
        if (const TParameterInfo* p = InfoOf(has, f.Name)) {
          spin->setValue(p->Default);
          break;
        }
      }
      connect(spin, &QSpinBox::valueChanged, this, &TFfEditor::Changed);
      row->addWidget(new QLabel(f.Caption, this));
      box = spin;
    }
    box->setObjectName(QLatin1String(f.Object));
    row->addWidget(box);
    FBoxes.emplace_back(QLatin1String(f.Name), box);
  }
  connect(FKind, &QComboBox::currentIndexChanged, this, &TFfEditor::Changed);
  connect(FCap, &QSpinBox::valueChanged, this, &TFfEditor::Changed);
}

void TFfEditor::SetKinds(const std::vector<EFfKind>& kinds, const QStringList& captions) {
  FKinds = kinds;
  {
    // Clearing and refilling move the current index, which would signal a change while the list is
    // half built.
    const QSignalBlocker block(FKind);
    FKind->clear();
    for (std::size_t i = 0; i < kinds.size(); ++i)
      FKind->addItem(static_cast<qsizetype>(i) < captions.size() && !captions[int(i)].isEmpty()
                         ? captions[int(i)]
                         : QLatin1String(dinput::FfKindName(kinds[i])));
  }
  // The blocked signal did not rebuild the form's rows, so it is done by hand. The row layout
  // keeps its boxes whatever the kind.
  if (!FRow) KindChanged();
  emit Changed();
}

bool TFfEditor::Kind(EFfKind& kind) const {
  // The index is -1 for an empty box. FKinds is in the same order as the items, so the index picks
  // the kind.
  const int at = FKind->currentIndex();
  if (at < 0 || at >= static_cast<int>(FKinds.size())) return false;
  kind = FKinds[static_cast<std::size_t>(at)];
  return true;
}

QWidget* TFfEditor::Parameter(const QString& name) const {
  for (const auto& [n, box] : FBoxes)
    if (n == name) return box;
  return nullptr;
}

int TFfEditor::ValueOf(QWidget* box) const {
  if (auto* check = qobject_cast<QCheckBox*>(box)) return check->isChecked() ? 1 : 0;
  // The constructors and KindChanged store nothing but check boxes and spin boxes, which makes
  // this cast valid; another widget type would need its own case.
  return static_cast<QSpinBox*>(box)->value();
}

void TFfEditor::KindChanged() {
  // removeRow deletes the box along with its label, so a pointer got earlier from Parameter is
  // dead after a change of kind, and FBoxes is cleared at once.
  for (const auto& p : FBoxes) FForm->removeRow(p.second);
  FBoxes.clear();
  EFfKind kind = EFfKind::Rumble;
  const bool any = Kind(kind);
  if (any) {
    int row = 2;  // after the type and the cap
    for (const TParameterInfo& p : EditorParameters(kind)) {
      auto* box = new QSpinBox(this);
      box->setObjectName(QStringLiteral("sb") + FPrefix + QStringLiteral("_") + Q(p.Name));
      box->setRange(p.Min, p.Max);
      box->setValue(p.Default);
      // Qt shows this text in place of the number when the box is at its minimum.
      if (p.Name == "length") box->setSpecialValueText(QStringLiteral("until stopped"));
      connect(box, &QSpinBox::valueChanged, this, &TFfEditor::Changed);
      FForm->insertRow(row++, Q(p.Name), box);
      FBoxes.emplace_back(Q(p.Name), box);
    }
  }
  FCap->setEnabled(any && kind != EFfKind::Rumble);
  emit Changed();
}

std::vector<std::string> TFfEditor::Words(EFfKind kind, bool changedOnly) const {
  std::vector<std::string> words;
  const std::vector<TParameterInfo> has = EditorParameters(kind);
  for (const auto& [name, box] : FBoxes) {
    const TParameterInfo* p = InfoOf(has, name.toStdString());
    if (!p) continue;  // a row's parameter the kind has not
    const int value = ValueOf(box);
    // With changedOnly, a parameter whose default is 75 is left out at 75 and gives "strength=60"
    // at 60.
    if (!changedOnly || value != p->Default) words.push_back(p->Name + "=" + std::to_string(value));
  }
  if (kind != EFfKind::Rumble && (!changedOnly || FCap->value() != dinput::TFfEffect{}.CapPercent))
    words.push_back("cap=" + std::to_string(FCap->value()));
  return words;
}

std::string TFfEditor::Effect(dinput::TFfEffect& effect, std::string* held) const {
  EFfKind kind;
  if (!Kind(kind)) return "no effect to edit";
  std::vector<std::string> words{dinput::FfKindName(kind)};
  // Passes false so that each value shown is spelled out and the effect does not depend on the
  // parser's defaults.
  for (std::string& w : Words(kind, false)) words.push_back(std::move(w));
  effect = dinput::TFfEffect{};
  if (std::string why = ParseEffect(words, effect); !why.empty()) return why;
  // Lowers the forces after parsing, as the terminal does before it plays; the text is empty when
  // nothing was lowered.
  const std::string capped = CapForces(effect);
  if (held) *held = capped;
  return "";
}

QString TFfEditor::TerminalLine(const QString& controller) const {
  EFfKind kind;
  if (!Kind(kind)) return QString();
  QString line = QStringLiteral("Tamric_Axiscope --ff %1 %2")
                     .arg(controller, QLatin1String(dinput::FfKindName(kind)));
  // Passes true to keep the line short: a sine with one altered value reads like "Tamric_Axiscope
  // --ff N sine strength=60".
  for (const std::string& w : Words(kind, true)) line += QLatin1Char(' ') + Q(w);
  return line;
}

}  // namespace ff
