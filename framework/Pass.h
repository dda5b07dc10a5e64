// One step of the frame: it owns its programs and targets, builds its
// programs in Init, draws in Render and releases everything it owns in Clean.
// A pass enters the effect's list of passes when it is constructed, and its
// programs enter the pass's list when they are, so the clean-up follows from
// the members and nothing is listed twice.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ffgl/ffglqsPlugin.h"
#include "framework/PassProgram.h"
#include "framework/PassScope.h"

namespace fx {

class Inspect;
class Pass;

// Builds the passes' programs, and records the order they were built in
// since the last clean-up (for tests and the program log).
class ProgramBuilder {
 public:
  explicit ProgramBuilder(ffglqs::Effect& owner) : effect(owner) {}

  // Pass programs are drawn with the plain quad's vertex stage unless given another.
  bool Build(PassProgram& program, std::string_view passText,
             std::string_view vertex = PassVertexText());
  // A program of the effect's own text, with the kit's vertex stage and uniforms.
  bool BuildKit(PassProgram& program, const std::string& body, ffglqs::KitUniforms& kit);
  // Builds on the first call; a failed build is not tried again until Clean.
  bool FirstUse(PassProgram& program, std::string_view passText,
                std::string_view vertex = PassVertexText());
  static std::string_view PassVertexText();

  std::vector<std::string> BuiltNames() const;
  void Forget() { order.clear(); }

 private:
  void Record(const PassProgram& program);

  ffglqs::Effect& effect;
  std::vector<const PassProgram*> order;
};

// What the passes of one effect share: the builder of their programs and the
// list they enter, in the order they are declared.
struct PassRegistry {
  explicit PassRegistry(ffglqs::Effect& owner) : builder(owner) {}
  ProgramBuilder builder;
  std::vector<Pass*> passes;
};

// Where a program built in Init falls in the framework's fixed build order
// (the program log and the program cache see the programs in it). A pass
// that is not named here builds after these, in the order of the frame's
// steps.
enum class BuildSlot {
  MainUniforms,    // the kit's main program, already built: its uniform table
  MaskSampling,    // mask downsample, separable field blur
  Motion,
  State,
  Pre,
  History,         // input copy for history capture
  PhysicsStep,     // body physics signal, body physics
  Stabiliser,
  FieldSmoothing,
  InertiaLowpass,
  BodyInertia,
  Unlisted,
};

// The builds of Init, gathered from every pass and run in slot order (passes
// of one slot in step order), stopping at the first that fails.
class BuildQueue {
 public:
  void Add(BuildSlot slot, std::function<bool()> build);
  bool Run();

 private:
  struct Entry {
    BuildSlot slot;
    std::function<bool()> build;
  };
  std::vector<Entry> entries;
};

class Pass {
 public:
  explicit Pass(PassRegistry& registry) : builder(registry.builder) {
    registry.passes.push_back(this);
  }
  virtual ~Pass() = default;
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  // Adds the builds of Init the pass needs with the effect's switches.
  virtual void Init(BuildQueue& queue) { (void)queue; }
  // The field-size targets were made again: what the pass knew of them is gone.
  virtual void FieldsRemade() {}
  // Releases the pass's programs (with their uniform tables) and then what
  // ReleaseTargets releases.
  void Release();

  // A program of a pass: released with it.
  struct Program : PassProgram {
    Program(Pass& owner, const char* programName) : PassProgram{programName, {}, {}} {
      owner.programs.push_back(this);
    }
  };

 protected:
  // Targets and whatever else the pass made or read from GL besides its
  // programs (uniform tables, queries, framebuffers); what it keeps across
  // clean-ups stays.
  virtual void ReleaseTargets() {}

  // For a pass that builds its programs on first use as one set.
  bool ProgramsReady() const;
  bool AnyProgramFailed() const;
  // Releases the programs; a failed build stays remembered until Release.
  void ReleasePrograms();

  ProgramBuilder& builder;

 private:
  friend class Inspect;
  std::vector<PassProgram*> programs;
};

// A pass that draws a program of the effect's own text, with the kit's
// vertex stage and uniforms (the pre-pass and the state passes).
class KitPass : public Pass {
 protected:
  KitPass(PassRegistry& registry, const char* programName)
      : Pass(registry), program(*this, programName) {}

  // Nothing to build for an effect that did not switch the pass on.
  void Queue(BuildQueue& queue, BuildSlot slot, bool enabled, const std::string& text) {
    if (enabled) queue.Add(slot, [this, &text] { return builder.BuildKit(program, text, kit); });
  }
  void ReleaseTargets() override { kit.Clear(); }

  Program program;
  ffglqs::KitUniforms kit;
};

}  // namespace fx
