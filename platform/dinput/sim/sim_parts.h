// The parts of a simulated pad as abilities of its device: its part nodes
// read as streams, its battery, its lights and a wheel's settings, changed
// in the controller and put back as a kernel device's are.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dinput/parts.h"
#include "platform/dinput/sim/sim_backend.h"

namespace dinput {

class TSimParts final : public IPadParts, public ILights, public IWheelSettings {
 public:
  explicit TSimParts(std::shared_ptr<TSimController> c) : FC(std::move(c)) {}
  ~TSimParts() override;

  std::vector<TPartNode> PartNodes() override;
  std::vector<TBattery> Batteries() override { return FC->Batteries; }
  std::unique_ptr<IPartStream> OpenPart(EPartRole role, TResult& result) override;
  std::string PartAccessRule(EPartRole) override { return {}; }

  std::vector<TLight> Lights() override { return FC->Lights; }
  TResult SetLight(const std::string& name, int brightness,
                   const std::vector<int>& intensities) override;
  bool PutBackLights() override;
  void KeepLights() override { FLightsBefore.clear(); }
  std::string LightsRule() override { return {}; }
  bool LightsPresent() override { return FC->Plugged(); }

  std::vector<TWheelSetting> WheelSettings() override { return FC->WheelSettings; }
  TResult SetWheelSetting(const std::string& name, int value) override;
  bool PutBackWheelSettings() override;
  void KeepWheelSettings() override { FWheelBefore.clear(); }
  std::string WheelSettingsRule() override { return {}; }
  bool WheelPresent() override { return FC->Plugged(); }

 private:
  std::shared_ptr<TSimController> FC;
  std::vector<TLight> FLightsBefore;  // as they were before the first change
  std::vector<TWheelSetting> FWheelBefore;
};

}  // namespace dinput
