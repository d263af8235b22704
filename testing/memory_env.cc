#include "testing/memory_env.h"

namespace tessivar {

namespace {

class MemoryOutput final : public OutputFile {
 public:
  MemoryOutput(MemoryEnv& env, std::string path) : env_(env), path_(std::move(path)) {}

  Status write(const uint8_t* data, std::size_t size) override {
    bytes_.append(reinterpret_cast<const char*>(data), size);
    return {};
  }

  Status commit() override {
    env_.files[path_] = std::move(bytes_);
    return {};
  }

 private:
  MemoryEnv& env_;
  std::string path_;
  std::string bytes_;
};

}  // namespace

Status MemoryEnv::identify(const std::string& path, FileIdentity& identity) {
  const auto link = links.find(path);
  const std::string& target = link == links.end() ? path : link->second;
  if (files.count(target) == 0) return Status::failure("No such file or directory");
  identity = FileIdentity{0, std::hash<std::string>()(target)};
  return {};
}

Status MemoryEnv::openInput(const std::string& path, std::unique_ptr<ByteSource>& input) {
  const auto link = links.find(path);
  auto it = files.find(link == links.end() ? path : link->second);
  if (it == files.end()) return Status::failure("No such file or directory");
  input = std::make_unique<MemorySource>(it->second);
  return {};
}

Status MemoryEnv::createOutput(const std::string& path, std::unique_ptr<OutputFile>& output) {
  if (path.empty()) return Status::failure("No such file or directory");
  output = std::make_unique<MemoryOutput>(*this, path);
  return {};
}

}  // namespace tessivar
