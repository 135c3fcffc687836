#pragma once

#include "weft/service.hpp"

namespace weft {

// Native message dialogs.
class Dialogs : public Service {
  public:
    std::string_view name() const override { return "dialog"; }
};

} // namespace weft
