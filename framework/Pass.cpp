/*
 * Compiles the passes' programs, orders the builds made at start-up and releases what was built.
 * Passes add closures to a BuildQueue, which sorts them by slot and calls them; ProgramBuilder
 * compiles a program, reads its uniform locations and records it. Programs built later go through
 * FirstUse, which relies on the failed flag that Release resets.
 */
#include "framework/Pass.h"

#include <algorithm>

#include "fxshaders.h"

namespace fx {

bool ProgramBuilder::Build(PassProgram& program, std::string_view passText,
                           std::string_view vertex) {
  if (!program.shader.Compile(std::string(vertex), std::string(passText)))
    return false;
  program.uniforms.Read(program.shader.GetGLID());
  Record(program);
  return true;
}

std::string_view ProgramBuilder::PassVertexText() { return fxglsl::pass_vertex; }

void ProgramBuilder::Record(const PassProgram& program) {
  // A rebuilt program moves to the end, so it is listed once, at its latest build. The list holds
  // plain pointers, so a program must outlive its entry or Forget must be called first.
  order.erase(std::remove(order.begin(), order.end(), &program), order.end());
  order.push_back(&program);
}

bool ProgramBuilder::BuildKit(PassProgram& program, const std::string& body,
                              ffglqs::KitUniforms& kit) {
  if (!program.shader.Compile(effect.ProgramVertexText(), effect.BuildFragmentText(body)))
    return false;
  program.uniforms.Read(program.shader.GetGLID());
  kit.Locate(program.shader.GetGLID(), effect);
  Record(program);
  return true;
}

bool ProgramBuilder::FirstUse(PassProgram& program, std::string_view passText,
                              std::string_view vertex) {
  // Ready is tested first, so after a success later calls cost only this check.
  if (program.Ready()) return true;
  if (program.failed) return false;
  program.failed = !Build(program, passText, vertex);
  return !program.failed;
}

std::vector<std::string> ProgramBuilder::BuiltNames() const {
  std::vector<std::string> names;
  // Released programs stay in the list until Forget, so they are filtered out here.
  for (const PassProgram* p : order)
    if (p->Ready()) names.push_back(p->name);
  return names;
}

void BuildQueue::Add(BuildSlot slot, std::function<bool()> build) {
  entries.push_back(Entry{slot, std::move(build)});
}

bool BuildQueue::Run() {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
  for (const Entry& e : entries)
    if (!e.build()) return false;
  return true;
}

bool Pass::ProgramsReady() const {
  // True for a pass that has no programs, as all_of is on an empty list.
  return std::all_of(programs.begin(), programs.end(),
                     [](const PassProgram* p) { return p->Ready(); });
}

bool Pass::AnyProgramFailed() const {
  return std::any_of(programs.begin(), programs.end(),
                     [](const PassProgram* p) { return p->failed; });
}

void Pass::ReleasePrograms() {
  for (PassProgram* p : programs) p->Release();
}

void Pass::Release() {
  for (PassProgram* p : programs) {
    p->Release();
    // Lets FirstUse try a failed program again; ReleasePrograms leaves the flag set, so there it
    // would not.
    p->failed = false;
  }
  ReleaseTargets();
}

}  // namespace fx
