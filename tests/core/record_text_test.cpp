#include "core/record_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace mardo;

namespace {

// Texts around the inline capacity, a long one, and back: each assignment
// must leave exactly the text given, whatever the text held before.
TEST(RecordText, HoldsAnyTextWhateverItHeldBefore)
{
    const std::string longText(300, 'x');
    const std::vector<std::string> texts = {"",
                                            "17.02.2022 10:11:12",
                                            "ABCDEF-15 -> T1OFK -15",
                                            "ABCDEF-15 -> T1OFK -15!",
                                            longText,
                                            "short",
                                            longText + longText,
                                            longText.substr(0, 40),
                                            "",
                                            std::string("a\0b", 3)};
    for (std::size_t from = 0; from < texts.size(); ++from) {
        for (const std::string& text : texts) {
            RecordText t(texts[from]);
            t = text;
            ASSERT_EQ(t.size(), text.size()) << from << " then " << text.size();
            EXPECT_EQ(std::string_view(t), text);
            EXPECT_EQ(t.c_str()[t.size()], '\0');
            RecordText copy(t);
            RecordText moved(std::move(copy));
            EXPECT_EQ(moved, t);
            EXPECT_TRUE(copy.empty());
            copy = moved; // assignable again after a move
            EXPECT_EQ(copy, text);
        }
    }
}

TEST(RecordText, TakesPartsOfItselfAndGrowsLikeAString)
{
    RecordText t(std::string(60, 'a') + "tail");
    t.assign(t.view(), 50); // from its own heap block, back inside
    EXPECT_EQ(t, "aaaaaaaaaatail");
    t.assign(std::string(40, 'b'));
    t.assign(t.view().substr(5)); // within its own heap block
    EXPECT_EQ(t, std::string(35, 'b'));

    RecordText grown("ab");
    grown.resize(30);
    EXPECT_EQ(grown.view(), std::string("ab") + std::string(28, '\0'));
    grown.resize(1);
    EXPECT_EQ(grown, "a");
    grown.clear();
    EXPECT_TRUE(grown.empty());

    // What callers write against a std::string field.
    const RecordText path("CQ    -0 -> T1OFK -0");
    const std::string joined = path + " | " + path;
    EXPECT_EQ(joined, "CQ    -0 -> T1OFK -0 | CQ    -0 -> T1OFK -0");
    const std::string copied = path;
    EXPECT_EQ(copied, path);
    std::ostringstream out;
    out << path;
    EXPECT_EQ(out.str(), copied);
}

} // namespace
