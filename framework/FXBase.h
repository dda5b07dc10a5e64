// The effect base of the family: common parameters, program assembly and
// build, and the fixed frame pipeline. An effect only configures it in its
// constructor.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ffgl/ffglqsPlugin.h"
#include "framework/ShaderAssembly.h"

namespace fx {

struct PreSettings {
  bool enabled = false;
  float scale = 0.5f;
  double pixelBudget = 1036800.0;
  int fixedWidth = 0;  // 0: no fixed size
  int fixedHeight = 0;
};

struct StateSettings {
  bool enabled = false;
  float scale = 1.0f;
  int iterations = 1;
};

struct HistorySettings {
  int count = 0;  // 0..4; 0 = off
  float scale = 0.5f;
  float interval = 0.1f;  // seconds
};

// Switches fixed by SetupEffect; they select programs and FX_ defines.
struct FrameworkSwitches {
  bool motionAnalysis = false;
  bool motionReveal = false;
  bool genericInertia = false;
  bool studio3D = false;
  bool brand = false;
};

class FXBase : public ffglqs::Effect {
 public:
  FXBase();
  ~FXBase() override;

  // Facilities an effect may switch on before SetupEffect.
  void EnablePre(float scale, double pixelBudget);
  void SetPreFixedSize(int width, int height);
  void EnableState(float scale, int iterations);
  void EnableHistory(int frameCount, float scale, float interval);

  // Appends the common parameters and assembles the program texts. Runs once,
  // in the effect's constructor, after the effect's own parameters.
  void SetupEffect(std::string_view source, int studio3D, int autoMaterial, int maskKind);

  FFUInt32 Init() override;
  FFUInt32 Render(ProcessOpenGLStruct* pGL) override;
  void Clean() override;

  // Hooks an effect may override; empty here.
  virtual void BeforeDraw();
  virtual void AfterDraw();
  virtual void AfterAnalysis();
  virtual void BindBrand(GLuint program);
  virtual void UnbindBrand();

  const FrameworkSwitches& GetSwitches() const { return switches; }
  const PreSettings& GetPreSettings() const { return pre; }
  const StateSettings& GetStateSettings() const { return state; }
  const HistorySettings& GetHistorySettings() const { return history; }
  int GetAutoMaterial() const { return autoMaterial; }
  const std::string& GetPreText() const { return preText; }
  const std::string& GetStateText() const { return stateText; }

  // Names of the programs Init built, in build order (for tests).
  std::vector<std::string> BuiltProgramNames() const;

  // A parameter's value by name, or `fallback` when there is no such parameter.
  float ParamValue(std::string_view name, float fallback) const;

 protected:
  struct Program {
    const char* name;
    ffglex::FFGLShader shader;
  };

 private:
  bool BuildPass(Program& program, std::string_view passText);
  bool BuildKitProgram(Program& program, const std::string& body);
  std::vector<Program*> AllPrograms();

  PreSettings pre;
  StateSettings state;
  HistorySettings history;
  FrameworkSwitches switches;
  int autoMaterial = 0;
  std::string preText;
  std::string stateText;

  // Fixed pass programs, built in Init.
  Program maskDownsample{"mask downsample", {}};
  Program fieldBlur{"separable field blur", {}};
  Program motion{"motion", {}};
  Program stateProgram{"state", {}};
  Program preProgram{"pre", {}};
  Program historyCopy{"input copy for history capture", {}};
  Program physics{"body physics", {}};
  Program stabiliser{"input stabiliser", {}};
  Program fieldSmooth{"field temporal smoothing", {}};
  Program inertiaLowpass{"inertia low-pass", {}};
};

}  // namespace fx
