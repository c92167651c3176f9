#include "core/string.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>

#include "support/growth.h"

namespace kestrune {
namespace {

TEST(String, Wildcards) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"Data.LUA", "*.lua", true},
        {"abcbd", "a*bd", true},
        {"abc", "a**c", true},
        {"axb", "a?b", true},
        {"a.b", "a?b", false},
        {"", "*", true},
        {"", "", true},
        {"abc", "", false},
        {"ab", "abc", false},
        {"\xC4", "\xE4", false},
        {"a.lua.x", "*.lua", false},
    };
    for (const auto& [text, pattern, matches] : cases)
        EXPECT_EQ(WildcardMatch(text, pattern), matches) << text << ' ' << pattern;
}

TEST(String, Paths) {
    const struct {
        String mPath, mDirectory, mFileName, mLastDirectory, mExtension;
    } cases[] = {
        {"data\\meshes\\box.mesh", "data\\meshes\\", "box.mesh", "meshes", "mesh"},
        {"a/b\\c/d", "a/b\\", "c/d", "b", ""},
        {"a/b/c", "a/b/", "c", "a/b/c", ""},
        {"dir.old\\file", "dir.old\\", "file", "dir.old", "old\\file"},
        {"c.txt", "", "c.txt", "c.txt", "txt"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.mPath);
        EXPECT_EQ(test.mPath.Directory(), test.mDirectory);
        EXPECT_EQ(test.mPath.FileName(), test.mFileName);
        EXPECT_EQ(test.mPath.LastDirectoryName(), test.mLastDirectory);
        EXPECT_EQ(test.mPath.Extension(), test.mExtension);
    }
}

TEST(String, Editing) {
    const std::pair<String, const char*> cases[] = {
        {String("a.txt").SetExtension("lua"), "a.lua"},
        {String("a").SetExtension(""), "a."},
        {String("x.y.z").RemoveSecondExtension(), "x.y"},
        {String("xyz").RemoveSecondExtension().RemoveExtension(), "xyz"},
        {String("agent:node|value").RemoveQualifiers(), "value"},
        {String(" \tx y\r\n").Trim(), "x y"},
        {String("   ").Trim(), ""},
        {String("x \r\n\n").TrimTrailingNewlines(), "x "},
        {String("a<b: c>").MakeValidFileName(), "a_b__c_"},
        {String("\\\"").EscapeBackslashes().EscapeQuotes(), "\\\\\\\""},
        {String("A\xC4z").ToLower(), "a\xC4z"},
        {String("x[1]y[2]").RemoveBetween("[", "]"), "xy"},
        {String("x]y[z]").RemoveBetween("[", "]"), "x]y[z]"},
        {String("a[[b]c]d[e]").RemoveBetween("[", "]"), "ac]d[e]"},
        {String("a[b]c]d[e").RemoveBetween("[", "]"), "ac]d[e"},
        {String("a<<b>>c<<>d>>").RemoveBetween("<<", ">>"), "a>c>"},
        {String("x>>y<<z").RemoveBetween("<<", ">>"), "x>>y<<z"},
        {String("x>>y").RemoveBetween("<<", ">>"), "x>>y"},
        {String("[sad] Oh{nod} dear. ").StripBracketedText(), "Oh dear."},
        {String(-0.25f), "-0.250000"},
        {String(FLT_MAX), "340282346638528859811704183484516925440.000000"},
        {String(4294967295u), "4294967295"},
    };
    for (const auto& [result, expected] : cases) EXPECT_EQ(result, expected);
}

// A whole number beyond an int's range reads as the bound that it passes.
TEST(String, NumbersBeyondAnIntReadAsItsBounds) {
    EXPECT_EQ(String("-99999999999").ToInt(), INT_MIN);
    EXPECT_EQ(String("99999999999").ToInt(), INT_MAX);
    EXPECT_EQ(String(" 12abc").ToInt(), 12);
}

// The cuts go in one pass over the text, so that sixteen times the bracketed pairs take some sixteen times as
// long, where cutting them one by one, each with a search from the start and a move of the rest, took
// hundreds: the spoken part of a long line held the frame.
TEST(String, RemovingBetweenCostsTheLengthAndNotItsSquare) {
    const auto seconds = [](int pairs) {
        String text;
        for (int i = 0; i < pairs; ++i) text += "x[]";
        const double taken = SecondsOf([&] { text.RemoveBetween("[", "]"); });
        EXPECT_EQ(text, String(static_cast<std::size_t>(pairs), 'x'));
        return taken;
    };
    EXPECT_LT(GrowthOfSeconds(4000, 64000, seconds), 40);
}

TEST(String, ReplaceAllRescansButAlwaysEnds) {
    EXPECT_EQ(String("clclass ass X").ReplaceAll("class ", ""), "X");
    EXPECT_EQ(String("\r\r\n\n").ReplaceAll("\r\n", "\n"), "\n\n");
    EXPECT_EQ(String("abc").ReplaceAll("", "x"), "abc");
    EXPECT_EQ(String("a-a").ReplaceAll("a", "aa"), "aa-aa");
    EXPECT_LT(String("aabb").ReplaceAll("ab", "bbaa").size(), 10000u);
}

TEST(String, ExtractBetween) {
    const auto sections = String("a<B>One<b>x</B> <b></b> <b>open").ExtractBetween("<b>", "</b>");
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].mText, "One<b>x");
    EXPECT_EQ(sections[0].mRange, (Range{1, 14}));
    EXPECT_EQ(sections[1].mText, "");
    EXPECT_TRUE(String("a<b>c").ExtractBetween("<b>", "").empty());
}

}  // namespace
}  // namespace kestrune
