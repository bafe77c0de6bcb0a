/*
 * Checks the static catalogue that maps each error code to a message and the smaller table that
 * maps data error codes to X12 codes. Sizes, irregular entries and selected texts are pinned,
 * along with how lookups fail for unknown codes. The final test has several threads ask for the
 * catalogue and expects one shared object.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "formats/Failures.h"
#include "x12/ErrorsList.h"

using Rov::Uridodu::ErrorsList;

TEST(ErrorsList, HoldsEveryCodeAndAnX12CodeForEachDataCode) {
    // The two sizes differ by 20, which is the number of codes without an X12 code listed in the
    // next test. Adding an entry to either table means updating these totals.
    EXPECT_EQ(ErrorsList::Messages().size(), 120u);
    EXPECT_EQ(ErrorsList::X12Map().size(), 100u);
    for (const auto& [code, x12] : ErrorsList::X12Map()) {
        EXPECT_TRUE(ErrorsList::Messages().count(code)) << code;
        EXPECT_TRUE(code >= 11 && code <= 431) << code;
    }
    // Codes are not contiguous: 209 is a gap inside the range of mapped codes.
    EXPECT_EQ(ErrorsList::Messages().count(209), 0u);
}

TEST(ErrorsList, InterfaceCodesHaveNoX12Code) {
    for (int code : {0, 1, 501, 502, 611, 612, 613, 614, 615, 616, 617, 618, 619, 621, 622, 623, 624, 625, 626,
                     627}) {
        EXPECT_TRUE(ErrorsList::Messages().count(code)) << code;
        EXPECT_EQ(ErrorsList::X12Map().count(code), 0u) << code;
        // A code can have a message and still lack an X12 code; asking for it throws just as for
        // an unknown code.
        EXPECT_THROW(ErrorsList::X12Code(code), Rov::Uridodu::KeyNotFoundError) << code;
    }
}

TEST(ErrorsList, IrregularX12Codes) {
    // X12 codes are texts, which keeps leading zeros such as "001" and prefixes such as "I10".
    // Several codes share one value, for instance 51, 106 and 207 all give "7", so the mapping
    // can't be reversed.
    const std::pair<int, const char*> cases[] = {
        {11, "1"},   {20, "10"},  {21, "12"},  {23, "I10"}, {25, "I13"}, {36, "6"},   {49, "I9"},  {51, "7"},
        {106, "7"},  {108, "I7"}, {109, "I8"}, {207, "7"},  {208, "23"}, {212, "6"},  {213, "18"}, {306, "6"},
        {401, "001"}, {409, "009"}, {426, "026"}, {427, "027"}, {428, "022"}, {429, "022"}, {430, "024"},
        {431, "024"},
    };
    for (const auto& [code, x12] : cases) EXPECT_EQ(ErrorsList::X12Code(code), x12) << code;
}

TEST(ErrorsList, MessagesOfSelectedCodes) {
    EXPECT_EQ(ErrorsList::Message(0), "All good, rejoice!");
    EXPECT_EQ(ErrorsList::Message(20), ErrorsList::Message(47));
    EXPECT_EQ(ErrorsList::Message(202), "Transaction set trailer missing");
    EXPECT_EQ(ErrorsList::Message(431), "Unrecognized segment");
    EXPECT_EQ(ErrorsList::Message(616),
              "Mode must be any of: 1 - Parse, 2 - Parse and Validate, 3 - Parse and Validate and Acknowledge");
    EXPECT_THROW(ErrorsList::Message(9999), Rov::Uridodu::KeyNotFoundError);
    // The two lookups differ on a miss: Message throws, FindMessage returns a null pointer that
    // the caller must test before use.
    EXPECT_EQ(ErrorsList::FindMessage(9999), nullptr);
    ASSERT_NE(ErrorsList::FindMessage(502), nullptr);
    EXPECT_EQ(ErrorsList::FindMessage(502)->Message, "No connection to Pellavine API");
}

TEST(ErrorsList, SupportTextsEndWithTheContactAddress) {
    const std::string address(ErrorsList::SupportAddress());
    EXPECT_EQ(address, X12TOOLS_SUPPORT_ADDRESS);
    // The tail starts with the space that separates it from each opening, so code 617 reads
    // "Parser failed. Contact", a space, the address, then the request for a sample.
    const std::string tail = " " + address + " and include a sample project/file to reproduce the issue";
    const std::pair<int, std::string> cases[] = {
        {501, "Unexpected error! Contact"},
        {617, "Parser failed. Contact"},
        {618, "Validation failed. Contact"},
        {619, "Validation serializer failed. Contact"},
        {624, "The result can't be retrieved. Contact"},
    };
    for (const auto& [code, start] : cases) EXPECT_EQ(ErrorsList::Message(code), start + tail) << code;
    // Counting over the whole catalogue shows that no message beyond the five above mentions the
    // address.
    int mentions = 0;
    for (const auto& [code, context] : ErrorsList::Messages())
        if (context.Message.find(address) != std::string::npos) ++mentions;
    EXPECT_EQ(mentions, 5);
}

TEST(ErrorsList, ConcurrentFirstUseSeesOneCatalogue) {
    std::vector<std::thread> threads;
    // The vector has its full size before any thread starts, and each thread writes only its own
    // slot, so no lock is needed. The slots are read after all joins.
    std::vector<const void*> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &ErrorsList::Messages(); });
    for (auto& t : threads) t.join();
    for (const void* p : seen) EXPECT_EQ(p, seen[0]);
}
