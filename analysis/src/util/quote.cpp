#include "util/quote.h"

namespace vorlan::analysis {

std::string in_quotes(std::string_view text)
{
    constexpr std::size_t most = 60;
    std::string out = "'";
    std::size_t chars = 0, k = 0;
    for (; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        const bool continuation = (c & 0xC0) == 0x80;
        if (!continuation && chars++ == most) break;
        out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    if (k < text.size()) out += "...";
    return out + "'";
}

}  // namespace vorlan::analysis
