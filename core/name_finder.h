// The strings of one name in a file, in file order, in every block or in
// one: what `sdbtool find` lists and the page compares side by side.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "core/database_reader.h"

namespace tessivar {

class NameFinder final : public DatabaseVisitor {
 public:
  using Found = std::function<void(const StringRecord&)>;
  NameFinder(std::string_view name, std::optional<int32_t> block, Found found)
      : name_(name), block_(block), found_(std::move(found)) {}

  bool body(const StringRecord& s) override {
    if (s.name == name_ && (!block_ || *block_ == s.block)) found_(s);
    return true;
  }

 private:
  std::string_view name_;
  std::optional<int32_t> block_;
  Found found_;
};

}  // namespace tessivar
