// One plugin instance driven the way an FFGL host drives it: everything goes
// through plugMain, with the host's framebuffer bound at the host's viewport
// before every call.
//
// Every call is checked: the GL state is captured before and after it and
// compared item by item (GLState.h), and the GL errors it raised are
// collected (GLDebug.h). What a call breaks is reported in the CallReport of
// that call and appended to Problems(); a changed state is then put back, so
// each fault is reported once, by the call that made it.
//
// Typical use, with a current GL context (HeadlessGL) that outlives the
// instance:
//
//   PluginLibrary plugin;  plugin.Load(path, &error);  plugin.Initialise();
//   HostInstance host(plugin);
//   host.Instantiate(640, 360, &error);
//   InputTexture input;  input.Upload(pixels, 640, 360);
//   host.SetTime(t);  host.SetBeat(120.0f, 0.25f);  host.SetParameter("Flow", 1.5f);
//   host.ProcessFrame(&input);
//   std::vector<uint8_t> rgba = host.ReadOutput();
//   EXPECT_TRUE(host.Problems().empty());
//   host.Deinstantiate();
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "tools/hostlib/GLObject.h"
#include "tools/hostlib/GLState.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/PluginLibrary.h"

namespace fxhost {

// The host's own ("found") GL state at every call. The reset items of
// GLState.h are always handed over at their defaults.
struct HostGLSetup {
  // Origin of the host viewport inside the host framebuffer; the framebuffer
  // gets the same margin on the far sides, so drawing outside the viewport
  // shows up in it.
  unsigned viewportX = 0;
  unsigned viewportY = 0;
  // The host keeps a vertex array and an array buffer of its own bound.
  bool ownVertexArray = false;
  // The host reads from another framebuffer than the one it draws into.
  bool separateReadFramebuffer = false;
  // The frame structure's HostFBO names 0 while the host framebuffer is
  // bound: hosts fill that field differently, and what is bound counts.
  bool frameNamesNoFramebuffer = false;
  float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

  // Everything at GL defaults except the host framebuffer.
  static HostGLSetup Plain() { return HostGLSetup{}; }
  // Nothing at defaults: offset viewport, own vertex array and buffer, a
  // separate read framebuffer, a non-zero clear colour, and a frame
  // structure whose HostFBO is not the framebuffer bound.
  static HostGLSetup Busy();
  std::string Describe() const;
};

struct CallReport {
  FFUInt32 code = 0;
  FFMixed result{};
  std::vector<std::string> glErrors;      // raised during the call
  std::vector<std::string> stateChanges;  // "item: before -> after"
  bool Clean() const { return glErrors.empty() && stateChanges.empty(); }
};

class HostInstance {
 public:
  explicit HostInstance(const PluginLibrary& plugin, HostGLSetup setup = HostGLSetup::Plain());
  // Deinstantiates a live instance; needs the context current.
  ~HostInstance();
  HostInstance(const HostInstance&) = delete;
  HostInstance& operator=(const HostInstance&) = delete;

  // Makes the host framebuffer and calls code 18 with {0, 0, width, height}.
  bool Instantiate(unsigned width, unsigned height, std::string* error = nullptr);
  // Whether the last Instantiate or Resize failed making the host's own
  // objects (its framebuffer at that size), before the plugin was called.
  bool HostObjectsFailed() const { return hostObjectsFailed; }
  // Code 19; the instance is forgotten whatever the answer.
  bool Deinstantiate();
  bool IsLive() const { return id != nullptr; }
  FFInstanceID Id() const { return id; }

  // Remakes the host framebuffer at the new size, then code 23.
  bool Resize(unsigned width, unsigned height);
  bool SetTime(double seconds);                       // code 20
  bool SetBeat(float bpm, float barPhase);            // code 38
  bool SetParameter(FFUInt32 index, float value);     // code 8
  // By name ("Vein_Scale") or display name ("Vein Scale"); false when the
  // plugin has no such parameter.
  bool SetParameter(std::string_view name, float value);
  std::optional<FFUInt32> FindParameter(std::string_view nameOrDisplayName) const;
  float GetParameter(FFUInt32 index);                 // code 9
  // Code 7; nullopt when the plugin answers NULL.
  std::optional<std::string> DisplayText(FFUInt32 index);

  // Code 17 with the input (numInputTextures 0 for null) and the host
  // framebuffer; true on success.
  bool ProcessFrame(const InputTexture* input);

  // Any code, checked like the rest, with this instance's id (which may be
  // null before Instantiate). For calls a host would not make as such.
  FFMixed Call(FFUInt32 code, FFMixed input);
  FFMixed Call(FFUInt32 code, const void* input) { return Call(code, FFMixedFromPointer(input)); }
  FFMixed Call(FFUInt32 code, FFUInt32 input) { return Call(code, FFMixedFromUInt(input)); }

  const HostFramebuffer& Framebuffer() const { return framebuffer; }
  // The viewport's pixels, RGBA8, rows bottom-up; empty when the readback
  // failed, with one line in *error.
  std::vector<uint8_t> ReadOutput(std::string* error = nullptr) const;
  // The GL viewport the plugin is given: {x, y, width, height}.
  FFGLViewportStruct Viewport() const;

  const CallReport& LastCall() const { return lastCall; }
  // Every fault seen since construction (or ClearProblems), one line each,
  // naming the call: "process frame (17): state: program: 0 -> 3".
  const std::vector<std::string>& Problems() const { return problems; }
  void ClearProblems() { problems.clear(); }

 private:
  FFMixed CheckedCall(FFUInt32 code, FFMixed input, FFInstanceID instance);
  void ApplyFoundState();
  bool MakeHostObjects(unsigned width, unsigned height, std::string* error);
  void ReadParameterNames();

  const PluginLibrary& plugin;
  HostGLSetup setup;
  FFInstanceID id = nullptr;
  bool hostObjectsFailed = false;
  unsigned viewportWidth = 0, viewportHeight = 0;
  HostFramebuffer framebuffer;
  HostFramebuffer readFramebuffer;  // separateReadFramebuffer only
  GLObject vertexArray;      // ownVertexArray only
  GLObject arrayBuffer;      // ownVertexArray only
  struct ParamName {
    std::string name;
    std::string displayName;
  };
  std::vector<ParamName> paramNames;
  CallReport lastCall;
  std::vector<std::string> problems;
};

// "process frame" for 17 and so on; "code N" for codes without a name.
std::string FunctionName(FFUInt32 code);

}  // namespace fxhost
