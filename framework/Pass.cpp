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
  if (program.Ready()) return true;
  if (program.failed) return false;
  program.failed = !Build(program, passText, vertex);
  return !program.failed;
}

std::vector<std::string> ProgramBuilder::BuiltNames() const {
  std::vector<std::string> names;
  for (const PassProgram* p : order)
    if (p->Ready()) names.push_back(p->name);
  return names;
}

void Pass::Release() {
  for (PassProgram* p : programs) {
    p->Release();
    p->failed = false;
  }
  ReleaseTargets();
}

}  // namespace fx
