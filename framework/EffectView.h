// The one door tests and measuring tools reach an effect's state through:
// its setup, its steps and their passes, the field targets, the programs
// built. Nothing here is used by the effect itself.
#pragma once
#include <string>
#include <vector>

#include "framework/FXBase.h"

namespace fx {

class Inspect {
 public:
  explicit Inspect(const FXBase& inspected) : effect(inspected) {}
  // For the switches tests turn off for comparisons (TileMapPass::SetTiling,
  // PhysicsPass::SetSkip).
  explicit Inspect(FXBase& inspected) : effect(inspected), changeable(&inspected) {}

  const EffectSetup& Setup() const { return effect.setup; }
  const FieldGroup& Fields() const { return effect.fields; }
  const FrameSteps& Steps() const { return effect.steps; }
  // Only through an inspector made from a changeable effect.
  FrameSteps& ChangeSteps() { return changeable->steps; }
  float FrameInterval() const { return effect.clocks.interval.interval; }

  // Names of the programs that exist now, in the order they were built,
  // including those built on first use.
  std::vector<std::string> BuiltProgramNames() const {
    return effect.registry.builder.BuiltNames();
  }
  // The names of `pass`'s programs that are built now.
  static std::vector<std::string> BuiltProgramsOf(const Pass& pass) {
    std::vector<std::string> names;
    for (const PassProgram* p : pass.programs)
      if (p->Ready()) names.push_back(p->name);
    return names;
  }
  static size_t ProgramCountOf(const Pass& pass) { return pass.programs.size(); }
  // Every pass the effect registered, whether the list of steps names it or not.
  const std::vector<Pass*>& RegisteredPasses() const { return effect.registry.passes; }

  // The pass of type T among the registered ones; null when there is none.
  template <typename T>
  const T* Find() const {
    for (Pass* pass : effect.registry.passes)
      if (const T* found = dynamic_cast<const T*>(pass)) return found;
    return nullptr;
  }

 private:
  const FXBase& effect;
  FXBase* changeable = nullptr;
};

}  // namespace fx
