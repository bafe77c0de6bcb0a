/*
 * Cuts tags and elements out of segment texts and works out which transaction set an ST segment
 * opens. Building a context, updating one and testing an ST all go through the same identity step,
 * so they accept and reject the same texts. They differ in the group argument: building takes the
 * whole GS text and cuts GS08 only when ST03 is absent, while the other two take GS08 already cut.
 * Tags and elements come back as views into the caller's text, whereas a context holds its own
 * copies. No state is kept between calls.
 */
#include "x12/SegmentHelper.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "formats/Failures.h"
#include "x12/ParserException.h"
#include "text/Unicode.h"

namespace Rov::Uridodu::SegmentHelper {

namespace {

constexpr int kTagError = 431;
constexpr int kNoMessageType = 210;
constexpr int kNoMessageVersion = 211;
// Stands for any failure other than a ParserException while an identity is worked out; Identify
// itself throws only the two codes above.
constexpr int kNoMessageIdentity = 212;

// Releases (the part of a version after its first six characters) that
// belong to the HIPAA implementation guides. A compile-time table: nothing
// to build at run time, safe to read from any thread.
constexpr std::array<std::string_view, 27> kHipaaReleases = {
    "X091A1", "X092A1", "X093A1", "X094A1", "X095A1", "X096A1", "X097A1", "X098A1", "X061A1",
    "X212",   "X214",   "X217",   "X218",   "X220",   "X220A1", "X221",   "X221A1", "X222",
    "X222A1", "X223A1", "X223A2", "X224A1", "X224A2", "X231A1", "X279",   "X279A1", "X306"};

// A separator that is not set counts as not contained.
bool Contains(std::string_view text, std::optional<char32_t> c) noexcept {
    return c && Unicode::Find(text, *c) != std::string_view::npos;
}

// Field `wanted` of text split at every separator; none when text has fewer
// fields. An empty field is a present field.
std::optional<std::string_view> Field(std::string_view text, char32_t separator, std::size_t wanted) {
    char buf[4];
    // The separator may take several bytes in UTF-8, so the next field starts this many bytes
    // after a hit, not one.
    const std::size_t width = Unicode::EncodeUtf8(separator, buf);
    std::size_t start = 0;
    for (std::size_t i = 0; i < wanted; ++i) {
        const std::size_t hit = Unicode::Find(text, separator, start);
        if (hit == std::string_view::npos) return std::nullopt;
        start = hit + width;
    }
    const std::size_t end = Unicode::Find(text, separator, start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Field `wanted` of text split at the ASCII byte separator; none when text
// has fewer fields. Fields are short: a byte loop beats a memchr call each.
std::optional<std::string_view> FieldAscii(std::string_view text, char separator, std::size_t wanted) noexcept {
    const std::size_t n = text.size();
    std::size_t i = 0;
    // The increment also runs after the last counted separator, so i ends one past it. For "ST*"
    // and field 1 the loop stops with i = 3, the text's size, and the result is an empty field;
    // running out of text before enough separators are seen gives none.
    for (std::size_t seen = 0; seen < wanted; ++i) {
        if (i == n) return std::nullopt;
        if (text[i] == separator) ++seen;
    }
    std::size_t end = i;
    while (end < n && text[end] != separator) ++end;
    return text.substr(i, end - i);
}

// The name (ST01) and version (ST03, else GS08) of a transaction set.
struct Identity {
    // Both are views into the ST or GS text, so they must be copied before those texts go away.
    std::string_view Name;
    std::string_view Version;
};

// lastGroupHeader is the GS text, or, when groupVersionGiven, its GS08
// field already cut.
Identity Identify(std::string_view segment, std::optional<std::string_view> lastGroupHeader,
                  const Separators& separators, int index, bool groupVersionGiven = false) {
    const char32_t de = separators.DataElement;
    // Fields 1 to 3 of the ST segment, cut in one pass.
    std::optional<std::string_view> fields[4];
    char buf[4];
    // For an ASCII separator the comma expression stores the byte and yields width 1, skipping the
    // encoder; buf[0] is used again below to cut GS08.
    const std::size_t width = de < 0x80 ? (buf[0] = static_cast<char>(de), 1) : Unicode::EncodeUtf8(de, buf);
    if (width == 1) {
        // The positions of the first four separators, in one byte loop.
        const char d = buf[0];
        const char* p = segment.data();
        const std::size_t n = segment.size();
        // Four cuts are enough: field 3 starts after the third separator and the fourth only marks
        // its end.
        std::size_t cuts[4];
        std::size_t found = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] != d) continue;
            cuts[found++] = i;
            if (found == 4) break;
        }
        // The last field found runs to the segment's end. In "ST*837*0001" the cuts are 2 and 6,
        // so field 1 is 3 to 6 ("837"), field 2 is 7 to 11 ("0001") and field 3 stays none.
        for (std::size_t f = 1; f <= found && f < 4; ++f) {
            const std::size_t start = cuts[f - 1] + 1;
            const std::size_t end = f < found ? cuts[f] : n;
            fields[f] = segment.substr(start, end - start);
        }
    } else {
        std::size_t start = 0;
        for (auto& field : fields) {
            const std::size_t end = Unicode::Find(segment, de, start);
            field = segment.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            // Fields past the last separator stay none, which the checks below tell apart from
            // empty ones.
            if (end == std::string_view::npos) break;
            start = end + width;
        }
    }
    const auto& name = fields[1];
    // ST01 must hold text, but ST02 need only be present: an empty one passes.
    if (!name || name->empty() || !fields[2]) throw ParserException(index, kNoMessageType);
    // GS08 stands in only for an absent ST03. An ST03 that is present but empty, as in
    // "ST*837*0001*", is kept and fails below with 211.
    std::optional<std::string_view> version = fields[3];
    // Here the argument is GS08 itself, so it must not be cut a second time.
    if (!version && groupVersionGiven) version = lastGroupHeader;
    else if (!version && lastGroupHeader)
        version = width == 1 ? FieldAscii(*lastGroupHeader, buf[0], 8) : Field(*lastGroupHeader, de, 8);
    if (!version || version->empty()) throw ParserException(index, kNoMessageVersion);
    return {*name, *version};
}

MessageContext Build(std::string_view segment, std::optional<std::string_view> lastGroupHeader,
                     const Separators& separators, int index, const std::optional<std::string>& model) {
    const Identity identity = Identify(segment, lastGroupHeader, separators, index);
    MessageContext context;
    context.Version = std::string(identity.Version);
    context.Agency = GetAgency(identity.Version);
    context.Name = std::string(identity.Name);
    context.Model = model;
    return context;
}

bool Update(MessageContext& context, std::string_view segment, std::optional<std::string_view> groupVersion,
            const Separators& separators, int index, const std::optional<std::string>& model) {
    // Runs before any assignment, so an ST whose identity cannot be told throws while the context
    // is still untouched.
    const Identity identity = Identify(segment, groupVersion, separators, index, true);
    bool changed = false;
    if (context.Format != "X12") {
        context.Format = "X12";
        changed = true;
    }
    if (context.Version != identity.Version) {
        context.Version.assign(identity.Version);
        // The agency depends on the version alone, so it is worked out again only when the version
        // changes.
        context.Agency = GetAgency(identity.Version);
        changed = true;
    }
    if (context.Name != identity.Name) {
        context.Name.assign(identity.Name);
        changed = true;
    }
    if (context.Model != model) {
        context.Model = model;
        changed = true;
    }
    return changed;
}

}  // namespace

std::string_view GetTag(std::string_view segment, const Separators* separators, int index) {
    // Checked before the search although only the fallback below uses these two, so even a segment
    // with a plain tag fails without them.
    if (!separators || !separators->Segment || !separators->ComponentDataElement)
        throw Failure("Invalid separators");
    std::size_t i;
    if (separators->DataElement < 0x80) {
        // Tags are two or three characters: a plain loop beats a memchr call.
        const char de = static_cast<char>(separators->DataElement);
        for (i = 0; i < segment.size() && segment[i] != de; ++i) {
        }
        // Gives "not found" the same value as the other branch, so one test below serves both.
        if (i == segment.size()) i = std::string_view::npos;
    } else {
        i = Unicode::Find(segment, separators->DataElement);
    }
    if (i != std::string_view::npos && i > 0) return segment.substr(0, i);
    // Reached without a data element separator or with one in first place. "SE" is returned whole,
    // and so is an empty text; four characters or more fail.
    if (Unicode::Utf16Length(segment) < 4 && !Contains(segment, separators->Segment) &&
        !Contains(segment, separators->ComponentDataElement))
        return segment;
    throw ParserException(index, kTagError);
}

MessageContext BuildContext(std::string_view segment, std::optional<std::string_view> lastGroupHeader,
                            const Separators* separators, int index, const std::optional<std::string>& model) {
    if (!separators) throw ArgumentNullError("separators");
    try {
        return Build(segment, lastGroupHeader, *separators, index, model);
    } catch (const ParserException&) {
        throw;
    } catch (...) {
        // Anything else, such as running out of memory while copying, is reported as 212 so that
        // callers meet one exception type.
        throw ParserException(index, kNoMessageIdentity);
    }
}

bool UpdateContext(MessageContext& context, std::string_view segment, std::optional<std::string_view> groupVersion,
                   const Separators* separators, int index, const std::optional<std::string>& model) {
    if (!separators) throw ArgumentNullError("separators");
    try {
        return Update(context, segment, groupVersion, *separators, index, model);
    } catch (const ParserException&) {
        throw;
    } catch (...) {
        // When copying into the context fails, fields assigned before that keep their new values.
        throw ParserException(index, kNoMessageIdentity);
    }
}

int IdentityFault(std::string_view segment, std::optional<std::string_view> groupVersion,
                  const Separators& separators) noexcept {
    try {
        // Only success or the code matters here, so the identity is dropped and the index is a
        // dummy 0.
        Identify(segment, groupVersion, separators, 0, true);
        return 0;
    } catch (const ParserException& e) {
        return e.Code;
    } catch (...) {
        return kNoMessageIdentity;
    }
}

std::optional<std::string_view> ElementOf(std::string_view segment, const Separators& separators,
                                          std::size_t wanted) {
    const char32_t de = separators.DataElement;
    // A byte search is enough for an ASCII separator, since its byte never occurs inside a
    // multi-byte UTF-8 character.
    if (de < 0x80) return FieldAscii(segment, static_cast<char>(de), wanted);
    return Field(segment, de, wanted);
}

std::string GetAgency(std::optional<std::string_view> version) {
    if (!version) return "ASC";
    // The release starts at the seventh UTF-16 unit; when that falls inside
    // a surrogate pair the release starts with half a character and matches
    // nothing.
    std::size_t units = 0;
    std::size_t offset = 0;
    const char* p = version->data();
    const char* end = p + version->size();
    // Counts UTF-16 units while stepping over bytes. A character above U+FFFF adds two, so units
    // can jump from 5 to 7 and miss 6.
    while (p + offset < end && units < 6) {
        char32_t c;
        offset += Unicode::DecodeUtf8(p + offset, end, c);
        units += c > 0xFFFF ? 2 : 1;
    }
    // The text ended within its first six units, so there is no release to look at.
    if (p + offset >= end && units <= 6) return "ASC";
    if (units != 6) return "ASC";
    // "005010X222A1" leaves "X222A1", which is in the table and gives HIPAA. Releases are compared
    // whole and exactly, so a trailing space would give ASC.
    const std::string_view release = version->substr(offset);
    if (std::find(kHipaaReleases.begin(), kHipaaReleases.end(), release) != kHipaaReleases.end()) return "HIPAA";
    if (release == "VICS" || release == "UCS") return std::string(release);
    if (release == "I20") return "IAIABC";
    return "ASC";
}

}  // namespace Rov::Uridodu::SegmentHelper
