// What AMD's shader compiler makes of fragment programs, without AMD hardware:
// Mesa's RADV driver brings up a device of the family that RADV_FORCE_FAMILY
// names (no GPU is opened), builds one graphics pipeline per program and
// reports the fragment stage's statistics and disassembly through
// VK_KHR_pipeline_executable_properties. bench/gpu-cost runs it once per
// family; nothing is drawn, so it needs no memory, queue work or surface.
//
// Input (stdin), one program a line:
//   ID VKFORMAT SAMPLERS UBO VERTEX.spv FRAGMENT.spv
// where SAMPLERS combined image samplers sit at bindings 0.. of set 0 and,
// when UBO is 1, one uniform block follows them. Output, one line a program:
//   ID stat=value ... valu=N salu=N vmem=N smem=N branch=N loops=N vs_valu=N
// the named statistics as the driver words them (spaces as '_'), the
// instruction classes counted from the disassembly, the loops left in it
// (branches back to an earlier block) and the vertex stage's vector
// instructions. With QIV_RADV_DISASSEMBLY
// naming a folder, each program's code is written there as ID-FAMILY.s.
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Prints the step's name and the numeric result code, then exits with status 1. std::exit does not
// unwind the stack, so the Compiler local in main is not destroyed on this path.
[[noreturn]] void Fail(const char* what, VkResult rc) {
  std::fprintf(stderr, "radv stats: %s failed (%d)\n", what, static_cast<int>(rc));
  std::exit(1);
}

// Accepts VK_SUCCESS and nothing else: a positive code such as VK_INCOMPLETE ends the run too. A
// call for which another code is acceptable has to test its result itself, as the device
// enumeration does.
void Check(VkResult rc, const char* what) {
  if (rc != VK_SUCCESS) Fail(what, rc);
}

// Reads the whole file and returns it as 32-bit words. A file that cannot be opened yields no
// bytes, so it ends the run through the same test as an empty one or one whose length is not a
// multiple of 4, for example 10 bytes.
std::vector<uint32_t> ReadSpirv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty() || bytes.size() % 4 != 0) {
    std::fprintf(stderr, "radv stats: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::vector<uint32_t> words(bytes.size() / 4);
  // Copying into a vector of uint32_t gives the words the alignment that pCode needs, which a char
  // buffer does not promise.
  std::memcpy(words.data(), bytes.data(), bytes.size());
  return words;
}

// An instruction adds to at most one of the five classes; one that matches no prefix is left out
// of them all. A backward branch counts in both branch and loops.
struct ClassCounts {
  int valu = 0, salu = 0, vmem = 0, smem = 0, branch = 0;
  int loops = 0;  // branches to a block that comes earlier: loops left in the code
};

// One instruction a line, its mnemonic first (ACO's disassembly; the leading
// block labels and comments are skipped).
ClassCounts CountClasses(const std::string& disassembly) {
  ClassCounts c;
  std::istringstream lines(disassembly);
  std::string line;
  // Block labels seen so far, without their colon. Since the text is read top to bottom, a branch
  // target found here lies earlier in the code.
  std::vector<std::string> labels;
  while (std::getline(lines, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    // When the mnemonic ends the line, the search returns npos and substr clamps the oversized
    // length, so op is the rest of the line.
    const std::string op = line.substr(start, line.find_first_of(" \t", start) - start);
    auto starts = [&](const char* p) { return op.rfind(p, 0) == 0; };
    // Only a word at column 0 that ends in a colon is a label: "BB1:" is stored as "BB1".
    if (start == 0 && !op.empty() && op.back() == ':') {
      labels.push_back(op.substr(0, op.size() - 1));
      continue;
    }
    // The order of these tests matters, because branches and scalar loads also begin with "s_". If
    // the general "s_" test came first, it would count them all as salu.
    if (starts("s_cbranch") || starts("s_branch")) {
      ++c.branch;
      std::istringstream rest(line.substr(start + op.size()));
      std::string target;
      rest >> target;
      // With BB1 already listed, "s_cbranch_scc1 BB1" adds one to branch and one to loops. A jump
      // to BB2 before the line "BB2:" has been read adds to branch alone.
      for (const std::string& l : labels)
        if (l == target) ++c.loops;
    }
    else if (starts("s_load") || starts("s_buffer_load"))
      ++c.smem;
    else if (starts("image_") || starts("buffer_") || starts("global_") || starts("flat_") ||
             starts("scratch_"))
      ++c.vmem;
    else if (starts("v_"))
      ++c.valu;
    else if (starts("s_"))
      ++c.salu;
  }
  return c;
}

// A Vulkan create-info with every field zero but its type.
template <typename T>
T Info(VkStructureType type) {
  // Value initialisation also leaves pNext null and every count and pointer zero, so callers set
  // only the fields that differ from that.
  T value{};
  value.sType = type;
  return value;
}

// Looks up a device-level entry point and ends the run if there is none. T must be the function
// pointer type that belongs to the name, since the cast checks nothing.
template <typename T>
T Load(VkDevice device, const char* name) {
  auto fn = reinterpret_cast<T>(vkGetDeviceProcAddr(device, name));
  if (!fn) {
    std::fprintf(stderr, "radv stats: no %s\n", name);
    std::exit(1);
  }
  return fn;
}

// Owns one Vulkan instance and device for the whole run. Stats builds a pipeline from its
// arguments, has FragmentLine turn the driver's report into text, and destroys the pipeline again,
// so no Vulkan object carries over from one program to the next.
class Compiler {
 public:
  Compiler() {
    auto app = Info<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "qiv_radv_stats";
    // Version 1.1 has the physical-device-properties2 queries in core. The pipeline executable
    // extension depends on them, so no instance extension has to be enabled here.
    app.apiVersion = VK_API_VERSION_1_1;
    auto ici = Info<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    ici.pApplicationInfo = &app;
    Check(vkCreateInstance(&ici, nullptr, &instance), "vkCreateInstance");
    // Room for a single device: if the driver lists more, the call returns VK_INCOMPLETE and the
    // first one is used. A count of 0 is a failure even when the call itself succeeded.
    uint32_t count = 1;
    VkResult rc = vkEnumeratePhysicalDevices(instance, &count, &physical);
    if ((rc != VK_SUCCESS && rc != VK_INCOMPLETE) || count == 0) Fail("no device", rc);
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(physical, &props);
    deviceName = props.deviceName;

    const float priority = 1.0f;
    // Vulkan requires at least one queue in a device's create-info. This one satisfies that rule;
    // no work is ever submitted to it.
    auto queue = Info<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queue.queueFamilyIndex = 0;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    // Listing the extension's name is not enough: its feature must also be switched on, through
    // the pNext chain below, before pipelines may capture statistics and disassembly.
    auto exec = Info<VkPhysicalDevicePipelineExecutablePropertiesFeaturesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PIPELINE_EXECUTABLE_PROPERTIES_FEATURES_KHR);
    exec.pipelineExecutableInfo = VK_TRUE;
    const char* extensions[] = {VK_KHR_PIPELINE_EXECUTABLE_PROPERTIES_EXTENSION_NAME};
    auto dci = Info<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    dci.pNext = &exec;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &queue;
    dci.enabledExtensionCount = 1;
    dci.ppEnabledExtensionNames = extensions;
    Check(vkCreateDevice(physical, &dci, nullptr, &device), "vkCreateDevice");
    // These can be looked up only now, since they belong to the device just created with the
    // extension enabled.
    getExecutables = Load<PFN_vkGetPipelineExecutablePropertiesKHR>(
        device, "vkGetPipelineExecutablePropertiesKHR");
    getStatistics = Load<PFN_vkGetPipelineExecutableStatisticsKHR>(
        device, "vkGetPipelineExecutableStatisticsKHR");
    getRepresentations = Load<PFN_vkGetPipelineExecutableInternalRepresentationsKHR>(
        device, "vkGetPipelineExecutableInternalRepresentationsKHR");
  }

  ~Compiler() {
    // The device was created from the instance, so it has to go first.
    vkDestroyDevice(device, nullptr);
    vkDestroyInstance(instance, nullptr);
  }

  const std::string& Name() const { return deviceName; }

  // The fragment stage's statistics line for one program.
  std::string Stats(const std::string& id, VkFormat format, int samplers, bool ubo, const std::string& vertexPath,
                    const std::string& fragmentPath) {
    // Both modules stay alive until the pipeline has been built and are destroyed at the end of
    // this method.
    VkShaderModule vs = Module(vertexPath), fs = Module(fragmentPath);

    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // Bindings are numbered without gaps. With samplers = 2 and ubo set, bindings 0 and 1 are
    // samplers and binding 2 is the uniform block; without ubo the loop stops after binding 1. The
    // shaders must declare the same numbers.
    for (int i = 0; i < samplers + (ubo ? 1 : 0); ++i) {
      VkDescriptorSetLayoutBinding b{};
      b.binding = static_cast<uint32_t>(i);
      b.descriptorType = i < samplers ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER
                                      : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
      b.descriptorCount = 1;
      b.stageFlags = VK_SHADER_STAGE_ALL_GRAPHICS;
      bindings.push_back(b);
    }
    auto dsl = Info<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    dsl.bindingCount = static_cast<uint32_t>(bindings.size());
    dsl.pBindings = bindings.data();
    VkDescriptorSetLayout setLayout;
    Check(vkCreateDescriptorSetLayout(device, &dsl, nullptr, &setLayout), "set layout");
    auto pl = Info<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pl.setLayoutCount = 1;
    pl.pSetLayouts = &setLayout;
    VkPipelineLayout layout;
    Check(vkCreatePipelineLayout(device, &pl, nullptr, &layout), "pipeline layout");

    // The render pass exists to tell the compiler the format of the colour output. Its load and
    // store operations never run, because nothing is drawn.
    VkAttachmentDescription colour{};
    colour.format = format;
    colour.samples = VK_SAMPLE_COUNT_1_BIT;
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colour.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    colour.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colour.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &ref;
    auto rp = Info<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    rp.attachmentCount = 1;
    rp.pAttachments = &colour;
    rp.subpassCount = 1;
    rp.pSubpasses = &subpass;
    VkRenderPass renderPass;
    Check(vkCreateRenderPass(device, &rp, nullptr, &renderPass), "render pass");

    VkPipelineShaderStageCreateInfo stages[2] = {
        Info<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
        Info<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vs;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fs;
    stages[1].pName = "main";
    // Left empty: there are no vertex buffers or attributes, so a vertex program has to produce
    // its positions without any inputs.
    auto vertexInput = Info<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    auto assembly = Info<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // Viewport and scissor are fixed in the pipeline because no dynamic state is declared. No
    // image of this size is created.
    VkViewport viewport{0, 0, 1920, 1080, 0, 1};
    VkRect2D scissor{{0, 0}, {1920, 1080}};
    auto vp = Info<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    vp.viewportCount = 1;
    vp.pViewports = &viewport;
    vp.scissorCount = 1;
    vp.pScissors = &scissor;
    auto raster = Info<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    auto ms = Info<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blend{};
    // In a zeroed struct the write mask would be 0, which disables colour writes and lets the
    // driver drop the very work that is to be measured. Blending itself stays off.
    blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                           VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    auto cb = Info<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    cb.attachmentCount = 1;
    cb.pAttachments = &blend;
    auto gp = Info<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    // Both captures must be requested when the pipeline is created: the first flag allows the
    // statistics query, the second the disassembly query.
    gp.flags = VK_PIPELINE_CREATE_CAPTURE_STATISTICS_BIT_KHR |
               VK_PIPELINE_CREATE_CAPTURE_INTERNAL_REPRESENTATIONS_BIT_KHR;
    gp.stageCount = 2;
    gp.pStages = stages;
    gp.pVertexInputState = &vertexInput;
    gp.pInputAssemblyState = &assembly;
    gp.pViewportState = &vp;
    gp.pRasterizationState = &raster;
    gp.pMultisampleState = &ms;
    gp.pColorBlendState = &cb;
    gp.layout = layout;
    gp.renderPass = renderPass;
    VkPipeline pipeline;
    Check(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &gp, nullptr, &pipeline),
          "pipeline");

    // The driver answers these queries from the live pipeline, so the line must be complete before
    // the pipeline is destroyed. The result is plain text and needs no Vulkan object afterwards.
    const std::string line = FragmentLine(pipeline, id);

    vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyRenderPass(device, renderPass, nullptr);
    vkDestroyPipelineLayout(device, layout, nullptr);
    vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    vkDestroyShaderModule(device, vs, nullptr);
    vkDestroyShaderModule(device, fs, nullptr);
    return line;
  }

 private:
  // Creates a shader module that the caller must destroy. The words need to last only for the
  // create call, and codeSize is in bytes, hence the factor of 4.
  VkShaderModule Module(const std::string& path) {
    const std::vector<uint32_t> words = ReadSpirv(path);
    auto ci = Info<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    ci.codeSize = words.size() * 4;
    ci.pCode = words.data();
    VkShaderModule module;
    Check(vkCreateShaderModule(device, &ci, nullptr, &module), "shader module");
    return module;
  }

  // Finds the first executable that includes the fragment stage and joins its subgroup size, the
  // driver's statistics, the counted instruction classes and the vertex figure into one line.
  // Returns "none" if the driver reports no such executable.
  std::string FragmentLine(VkPipeline pipeline, const std::string& id) {
    auto info = Info<VkPipelineInfoKHR>(VK_STRUCTURE_TYPE_PIPELINE_INFO_KHR);
    info.pipeline = pipeline;
    uint32_t count = 0;
    // The first call fetches only the count, the second fills the array. Each element needs its
    // sType set before the second call, which is why the vector is filled with Info values.
    Check(getExecutables(device, &info, &count, nullptr), "executables");
    std::vector<VkPipelineExecutablePropertiesKHR> executables(
        count, Info<VkPipelineExecutablePropertiesKHR>(VK_STRUCTURE_TYPE_PIPELINE_EXECUTABLE_PROPERTIES_KHR));
    Check(getExecutables(device, &info, &count, executables.data()), "executables");
    for (uint32_t e = 0; e < count; ++e) {
      if (!(executables[e].stages & VK_SHADER_STAGE_FRAGMENT_BIT)) continue;
      auto exe = Info<VkPipelineExecutableInfoKHR>(VK_STRUCTURE_TYPE_PIPELINE_EXECUTABLE_INFO_KHR);
      exe.pipeline = pipeline;
      exe.executableIndex = e;
      std::ostringstream out;
      out << "subgroup=" << executables[e].subgroupSize;

      uint32_t n = 0;
      Check(getStatistics(device, &exe, &n, nullptr), "statistics");
      std::vector<VkPipelineExecutableStatisticKHR> stats(
          n, Info<VkPipelineExecutableStatisticKHR>(VK_STRUCTURE_TYPE_PIPELINE_EXECUTABLE_STATISTIC_KHR));
      Check(getStatistics(device, &exe, &n, stats.data()), "statistics");
      for (const auto& s : stats) {
        std::string name = s.name;
        // Fields on the output line are separated by spaces, so a name must not contain any: "Code
        // Size" would become "Code_Size".
        for (char& ch : name)
          if (ch == ' ') ch = '_';
        out << ' ' << name << '=';
        // The value is a union, and format says which member is valid. An unknown format prints 0,
        // so the name still has a value.
        switch (s.format) {
          case VK_PIPELINE_EXECUTABLE_STATISTIC_FORMAT_BOOL32_KHR: out << s.value.b32; break;
          case VK_PIPELINE_EXECUTABLE_STATISTIC_FORMAT_INT64_KHR: out << s.value.i64; break;
          case VK_PIPELINE_EXECUTABLE_STATISTIC_FORMAT_UINT64_KHR: out << s.value.u64; break;
          case VK_PIPELINE_EXECUTABLE_STATISTIC_FORMAT_FLOAT64_KHR: out << s.value.f64; break;
          default: out << 0;
        }
      }

      const std::string text = Assembly(exe);
      if (!disassemblyDir.empty())
        std::ofstream(disassemblyDir + "/" + id + "-" + family + ".s") << text;
      const ClassCounts c = CountClasses(text);
      out << " valu=" << c.valu << " salu=" << c.salu << " vmem=" << c.vmem
          << " smem=" << c.smem << " branch=" << c.branch << " loops=" << c.loops;
      return out.str() + VertexValu(pipeline, executables);
    }
    return "none";
  }

  // " vs_valu=N": the vector instructions of the stage that runs the vertex
  // shader (on RDNA merged with the primitive stage).
  std::string VertexValu(VkPipeline pipeline,
                         const std::vector<VkPipelineExecutablePropertiesKHR>& executables) {
    // The stage mask is tested for the vertex bit, not for equality, so an executable that merges
    // the vertex stage with another one is found too. If none has the bit, the line simply carries
    // no vs_valu field.
    for (uint32_t e = 0; e < executables.size(); ++e) {
      if (!(executables[e].stages & VK_SHADER_STAGE_VERTEX_BIT)) continue;
      auto exe = Info<VkPipelineExecutableInfoKHR>(VK_STRUCTURE_TYPE_PIPELINE_EXECUTABLE_INFO_KHR);
      exe.pipeline = pipeline;
      exe.executableIndex = e;
      return " vs_valu=" + std::to_string(CountClasses(Assembly(exe)).valu);
    }
    return "";
  }

  // The executable's disassembly.
  std::string Assembly(const VkPipelineExecutableInfoKHR& exe) {
    // Takes three calls: the first gets the count, the second, with pData still null, gets each
    // name and size, and the third fills the buffers allocated in between.
    uint32_t r = 0;
    Check(getRepresentations(device, &exe, &r, nullptr), "representations");
    std::vector<VkPipelineExecutableInternalRepresentationKHR> reps(
        r, Info<VkPipelineExecutableInternalRepresentationKHR>(VK_STRUCTURE_TYPE_PIPELINE_EXECUTABLE_INTERNAL_REPRESENTATION_KHR));
    Check(getRepresentations(device, &exe, &r, reps.data()), "representations");
    // Holds the buffers that the pData pointers refer to, so it must outlive the third call and
    // keep its own size once they are set.
    std::vector<std::vector<char>> texts(r);
    for (uint32_t i = 0; i < r; ++i) {
      texts[i].resize(reps[i].dataSize);
      reps[i].pData = texts[i].data();
    }
    Check(getRepresentations(device, &exe, &r, reps.data()), "representations");
    // Picks the first representation whose name contains "Assembly". strnlen stops at the
    // terminating null or at the buffer's end, whichever comes first. Without a match the text is
    // empty and every class count derived from it is 0.
    for (uint32_t i = 0; i < r; ++i)
      if (std::strstr(reps[i].name, "Assembly") != nullptr)
        return std::string(texts[i].data(), strnlen(texts[i].data(), texts[i].size()));
    return "";
  }

  VkInstance instance = VK_NULL_HANDLE;
  // Belongs to the instance and is never destroyed on its own.
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  std::string deviceName;
  // QIV_RADV_DISASSEMBLY: a folder that gets each program's code as ID-FAMILY.s.
  const std::string family =
      std::getenv("RADV_FORCE_FAMILY") ? std::getenv("RADV_FORCE_FAMILY") : "device";
  const std::string disassemblyDir =
      std::getenv("QIV_RADV_DISASSEMBLY") ? std::getenv("QIV_RADV_DISASSEMBLY") : "";
  // Filled in by the constructor and valid only for this device.
  PFN_vkGetPipelineExecutablePropertiesKHR getExecutables = nullptr;
  PFN_vkGetPipelineExecutableStatisticsKHR getStatistics = nullptr;
  PFN_vkGetPipelineExecutableInternalRepresentationsKHR getRepresentations = nullptr;
};

}  // namespace

// One Compiler serves all input lines, and the device line is printed before any program. A Vulkan
// error or an unreadable shader file ends the whole run with status 1, so the programs after it
// get no output line.
int main() {
  Compiler compiler;
  std::printf("device %s\n", compiler.Name().c_str());
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string id, vertex, fragment;
    int format = 0, samplers = 0, ubo = 0;
    // A line that lacks one of the six fields, or has text where a number belongs, is skipped
    // without output; blank lines are too. Paths are read up to the next space, so they cannot
    // contain any.
    if (!(in >> id >> format >> samplers >> ubo >> vertex >> fragment)) continue;
    const std::string stats =
        compiler.Stats(id, static_cast<VkFormat>(format), samplers, ubo != 0, vertex, fragment);
    std::printf("%s %s\n", id.c_str(), stats.c_str());
    // Flushed after each program, so a reader on a pipe gets each result at once and finished
    // lines survive if the driver crashes on a later program.
    std::fflush(stdout);
  }
  return 0;
}
