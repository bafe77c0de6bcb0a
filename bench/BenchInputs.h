#pragma once
// The generated inputs of the benchmarks that go through the exported
// functions, and those functions loaded from the built library. The inputs
// are made from the project's fixtures: purchase orders shaped like
// 850_sample.x12 and HL-heavy ship notices shaped like 856_sample.x12.
#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "x12tools.h"

namespace BenchInputs {

using BenchFigures::kTargetBytes;

inline std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read fixture " + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of the fixture from `from` (inclusive) up to `to` (exclusive).
inline std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    std::size_t a = text.find(from);
    std::size_t b = text.find(to, a);
    if (a == std::string::npos || b == std::string::npos) throw std::runtime_error("fixture shape changed");
    return text.substr(a, b - a);
}

// The 850 fixture's header, its first transaction set repeated, its trailer.
// Each copy has a control number of its own and true counts, so that a
// validating parse finds nothing wrong and checks every set to the end.
inline std::string PurchaseOrders(std::size_t targetBytes = kTargetBytes) {
    const std::string sample = Fixture("850_sample.x12");
    const std::string head = sample.substr(0, sample.find("ST*"));
    const std::string set = Between(sample, "ST*850*0001", "ST*850*0002");
    // The set without its ST and SE, and its SE's segment count.
    const std::string body = Between(set, "BEG*", "SE*");
    const std::string count = std::to_string(std::count(body.begin(), body.end(), '~') + 2);
    std::string s = head;
    s.reserve(targetBytes + set.size() + 64);
    std::size_t sets = 0;
    char control[16];
    while (s.size() < targetBytes) {
        std::snprintf(control, sizeof control, "%04zu", ++sets);
        s += "ST*850*";
        s += control;
        s += "~\n";
        s += body;
        s += "SE*" + count + "*" + control + "~\n";
    }
    s += "GE*" + std::to_string(sets) + "*1~\nIEA*1*000000001~\n";
    return s;
}

// Ship notices of 856_sample.x12's shape, each with 100 orders of 4 items:
// one HL segment in every three.
inline std::string ShipNotices(std::size_t targetBytes = kTargetBytes) {
    const std::string sample = Fixture("856_sample.x12");
    const std::string head = sample.substr(0, sample.find("ST*"));
    const std::string shipment = Between(sample, "BSN*", "HL*2*");
    std::string s = head;
    s.reserve(targetBytes + (1u << 20));
    std::size_t sets = 0;
    while (s.size() < targetBytes) {
        const std::string control = std::to_string(1000 + sets);
        const std::size_t start = s.size();
        s += "ST*856*" + control + "~\n";
        s += shipment;
        int hl = 1;
        for (int order = 0; order < 100; ++order) {
            const int orderId = ++hl;
            s += "HL*" + std::to_string(orderId) + "*1*O*1~\nPRF*PO-" + std::to_string(order) + "***20261215~\n";
            for (int item = 0; item < 4; ++item) {
                s += "HL*" + std::to_string(++hl) + "*" + std::to_string(orderId) + "*I*0~\n";
                s += "LIN*" + std::to_string(item + 1) + "*VP*WIDGET-" + std::to_string(item) + "~\n";
                s += "SN1*" + std::to_string(item + 1) + "*12*EA~\n";
            }
        }
        s += "CTT*" + std::to_string(hl) + "~\n";
        // SE01 counts ST to SE inclusive, as the X12 that build writes does.
        const auto segments = std::count(s.begin() + static_cast<std::ptrdiff_t>(start), s.end(), '~') + 1;
        s += "SE*" + std::to_string(segments) + "*" + control + "~\n";
        ++sets;
    }
    s += "GE*" + std::to_string(sets) + "*7~\nIEA*1*000000002~\n";
    return s;
}

inline const std::string& Input(int which) {
    if (which == 0) {
        static const std::string orders = PurchaseOrders();
        return orders;
    }
    static const std::string notices = ShipNotices();
    return notices;
}

// The exports of the built library, loaded with dlopen as a host does, with
// the fixtures' templates map set.
struct Library {
    x12tools_parse_fn parse = nullptr;
    x12tools_set_map_fn set_map = nullptr;
    x12tools_build_fn build = nullptr;
    x12tools_start_merge_fn start_merge = nullptr;
    x12tools_merge_fn merge = nullptr;
    x12tools_start_split_fn start_split = nullptr;
    x12tools_split_fn split = nullptr;
    x12tools_get_result_fn get_result = nullptr;

    static const Library& Get() {
        static const Library library = [] {
            Library l;
            void* handle = dlopen(X12TOOLS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
            if (!handle) throw std::runtime_error(dlerror());
            l.parse = reinterpret_cast<x12tools_parse_fn>(dlsym(handle, "parse"));
            l.set_map = reinterpret_cast<x12tools_set_map_fn>(dlsym(handle, "set_map"));
            l.build = reinterpret_cast<x12tools_build_fn>(dlsym(handle, "build"));
            l.start_merge = reinterpret_cast<x12tools_start_merge_fn>(dlsym(handle, "start_merge"));
            l.merge = reinterpret_cast<x12tools_merge_fn>(dlsym(handle, "merge"));
            l.start_split = reinterpret_cast<x12tools_start_split_fn>(dlsym(handle, "start_split"));
            l.split = reinterpret_cast<x12tools_split_fn>(dlsym(handle, "split"));
            l.get_result = reinterpret_cast<x12tools_get_result_fn>(dlsym(handle, "get_result"));
            if (!l.parse || !l.set_map || !l.build || !l.start_merge || !l.merge || !l.start_split || !l.split ||
                !l.get_result)
                throw std::runtime_error("exports missing");
            const std::string map =
                std::string(R"({"maps":{)") +
                R"("850:004010":{"type":1,"name":"850_004010.json","location":")" X12TOOLS_TEST_DATA R"("},)" +
                R"("856:004010":{"type":1,"name":"856_004010.json","location":")" X12TOOLS_TEST_DATA R"("}}})";
            int status = l.set_map(reinterpret_cast<const std::uint8_t*>(map.data()), static_cast<int>(map.size()));
            if (status != 0) throw std::runtime_error("set_map failed: " + std::to_string(status));
            return l;
        }();
        return library;
    }

    // Parses into a buffer the caller owns (sized once, as a host that knows
    // its inputs would); answers the length of all that was written (in mode
    // 2 the data JSON and then the validation result from jsonLength on).
    int Parse(const std::string& input, std::vector<std::uint8_t>& output, int mode = 1,
              int* jsonLengthOut = nullptr) const {
        int total = 0, jsonLength = 0;
        for (;;) {
            int status = parse(reinterpret_cast<const std::uint8_t*>(input.data()), static_cast<int>(input.size()), mode,
                               nullptr, 0, output.data(), static_cast<int>(output.size()), &total, &jsonLength);
            if (jsonLengthOut) *jsonLengthOut = jsonLength;
            if (status == X12TOOLS_OK) return total;
            if (status != X12TOOLS_BUFFER_TOO_SMALL) throw std::runtime_error("parse failed: " + std::to_string(status));
            output.resize(static_cast<std::size_t>(total));
        }
    }
};

}  // namespace BenchInputs
