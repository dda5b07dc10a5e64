// One step of the frame: it owns its programs and targets, builds its
// programs in Init, draws in Render and releases everything it owns in Clean.
// A pass enters the effect's list of passes when it is constructed, and its
// programs enter the pass's list when they are, so the clean-up follows from
// the members and nothing is listed twice.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ffgl/ffglqsPlugin.h"
#include "framework/PassProgram.h"
#include "framework/PassScope.h"

namespace fx {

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

class Pass {
 public:
  explicit Pass(PassRegistry& registry) : builder(registry.builder) {
    registry.passes.push_back(this);
  }
  virtual ~Pass() = default;
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  // Releases the pass's programs and then what ReleaseTargets releases.
  void Release();

  // A program of a pass: released with it.
  struct Program : PassProgram {
    Program(Pass& owner, const char* programName) : PassProgram{programName, {}, {}} {
      owner.programs.push_back(this);
    }
  };

 protected:
  // Targets and whatever else the pass made; what it keeps across clean-ups stays.
  virtual void ReleaseTargets() {}

  ProgramBuilder& builder;

 private:
  std::vector<PassProgram*> programs;
};

// A pass that draws a program of the effect's own text, with the kit's
// vertex stage and uniforms (the pre-pass and the state passes).
class KitPass : public Pass {
 protected:
  KitPass(PassRegistry& registry, const char* programName)
      : Pass(registry), program(*this, programName) {}

  // Nothing to build for an effect that did not switch the pass on.
  bool Build(bool enabled, const std::string& text) {
    return !enabled || builder.BuildKit(program, text, kit);
  }
  void ReleaseTargets() override { kit.Clear(); }

  Program program;
  ffglqs::KitUniforms kit;
};

}  // namespace fx
