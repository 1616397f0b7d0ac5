// The parts of a kernel pad as abilities of its device: the nodes that hang
// from the same device (opened as streams of their own), its battery, its
// lights in the LED class and a wheel driver's settings in sysfs.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/dinput/parts.h"

namespace dinput::evdev {

// The abilities of the pad behind one event node. Where a part is found is
// asked afresh of sysfs on each call (a pad's battery and lights come and
// go with it); what was changed is put back by the folder it was changed
// in, also once the pad is gone.
class TKernelParts final : public IKernelNode,
                           public IPadParts,
                           public ILights,
                           public IWheelSettings {
 public:
  explicit TKernelParts(std::string node);
  ~TKernelParts() override;
  TKernelParts(const TKernelParts&) = delete;
  TKernelParts& operator=(const TKernelParts&) = delete;

  // Whether the pad has lights or a wheel driver's settings now.
  bool HasLights();
  bool HasWheelSettings();

  // The node the pad is at now (it changes when the pad comes back).
  void SetNode(std::string node) { FNode = std::move(node); }
  std::string NodePath() const override { return FNode; }

  std::vector<TPartNode> PartNodes() override;
  std::vector<TBattery> Batteries() override;
  std::unique_ptr<IPartStream> OpenPart(EPartRole role, TResult& result) override;
  std::string PartAccessRule(EPartRole role) override;

  std::vector<TLight> Lights() override;
  TResult SetLight(const std::string& name, int brightness,
                   const std::vector<int>& intensities) override;
  bool PutBackLights() override;
  void KeepLights() override;
  std::string LightsRule() override;
  bool LightsPresent() override;

  std::vector<TWheelSetting> WheelSettings() override;
  TResult SetWheelSetting(const std::string& name, int value) override;
  bool PutBackWheelSettings() override;
  void KeepWheelSettings() override;
  std::string WheelSettingsRule() override;
  bool WheelPresent() override;

 private:
  std::string FNode;
  std::string FLightsFolder, FWheelFolder;  // where a change was made, to put it back
};

}  // namespace dinput::evdev
