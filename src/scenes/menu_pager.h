// Shows one page of a list at a time, with previous / next buttons.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace lb {

class MenuPager : public Component {
public:
    std::vector<Ref<Object>> pages;
    Ref<Button> prev;
    Ref<Button> next;
    Ref<Text> label;           // "1 / 3"
    int32_t page = 0;

    void on_start() override { show(0); }
    void show(int32_t index);
    void step(int32_t delta) { show(page + delta); }
};

}  // namespace lb
