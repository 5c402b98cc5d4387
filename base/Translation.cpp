#include "Translation.h"

namespace tarvik {

// No catalogue is loaded yet, so every text is its own translation.
std::string Translate(std::string_view english) {
    return std::string(english);
}

}  // namespace tarvik
