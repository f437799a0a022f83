/*
 * Compares the JSON that the event writers produce with fixed texts, with nlohmann's parser and
 * with the standard number conversions. EventDocument holds one event and replaces a repeated key
 * in place, EventText writes members one after another, and EventMembers gathers members, repeats
 * included, before passing them to an EventText. The tests feed the same input to these writers
 * and require the same bytes and the same notes about refused or repaired values. Others count
 * allocations, build a batch from event texts and check which texts are recognised as events.
 */
#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "analytics/EventDocument.h"

namespace sb {

// An enumeration with an enumName function beside it, whose result EventValue::of writes as a JSON
// string.
enum class TestAdType { INTERSTITIAL, REWARDED };
constexpr std::string_view enumName(TestAdType t) {
    return t == TestAdType::INTERSTITIAL ? "INTERSTITIAL" : "REWARDED";
}
// Has no enumName on purpose: EventValue::of still accepts it, but a document leaves the value out
// and reports the type.
enum class Unnamed { A };

namespace {

// A value that outlives the EventValue borrowing from it.
const TypedValue& stored(TypedValue value) {
    // The vector may move its pointers when it grows, but the values they point to stay where they
    // are, so references returned earlier remain valid until the program ends.
    static std::vector<std::unique_ptr<TypedValue>> keep;
    return *keep.emplace_back(std::make_unique<TypedValue>(std::move(value)));
}

std::string single(const EventValue& value) {
    EventDocument doc;
    doc.set("v", value);
    return doc.toJson();
}

// finish() returns a view of the text held by the local writer, so it is copied before the writer
// goes away.
std::string singleText(const EventValue& value) {
    EventText text;
    text.member("v", value);
    return std::string(text.finish());
}

// The value is kept as a function so that each writer is given a freshly made one.
struct ValueCase {
    const char* name;
    std::function<EventValue()> value;
    const char* json; // the value's text inside {"v":...}
};

TEST(EventDocumentTest, WritesEachValueTypeAsJson) {
    // Numbers take the fewest digits that read back to the same value in their own type. The float
    // 1.23456789e10f is really 12345678848, but 12345679000 is nearer to it than to any other
    // float, so these digits suffice. Whole values stay free of an exponent at 1e20, while 1e21 is
    // written with one. The control characters need an explicit length of 8 because the text
    // contains a zero byte.
    const std::vector<ValueCase> cases = {
        {"int32", [] { return EventValue(std::int32_t{42}); }, "42"},
        {"int32 min", [] { return EventValue(std::numeric_limits<std::int32_t>::min()); }, "-2147483648"},
        {"time in ms", [] { return EventValue(std::int64_t{1766480000000}); }, "1766480000000"},
        {"int64 max exact", [] { return EventValue(std::numeric_limits<std::int64_t>::max()); },
         "9223372036854775807"},
        {"uint64 max", [] { return EventValue(std::numeric_limits<std::uint64_t>::max()); },
         "18446744073709551615"},
        {"float 0.99", [] { return EventValue(0.99f); }, "0.99"},
        {"float 0.5", [] { return EventValue(0.5f); }, "0.5"},
        {"integral float", [] { return EventValue(34.0f); }, "34"},
        {"large integral float", [] { return EventValue(1e20f); }, "100000000000000000000"},
        {"large float, shortest digits", [] { return EventValue(1.23456789e10f); }, "12345679000"},
        {"tiny float", [] { return EventValue(1.17549435e-38f); }, "1.1754944e-38"},
        {"negative zero", [] { return EventValue(-0.0f); }, "-0"},
        {"integral double", [] { return EventValue(34.0); }, "34"},
        {"time as double", [] { return EventValue(1766480000000.0); }, "1766480000000"},
        {"double 0.1", [] { return EventValue(0.1); }, "0.1"},
        {"double sum", [] { return EventValue(0.1 + 0.2); }, "0.30000000000000004"},
        {"double fraction", [] { return EventValue(-123456.789); }, "-123456.789"},
        {"double 2^53 + 2", [] { return EventValue(9007199254740994.0); }, "9007199254740994"},
        {"double 1e21", [] { return EventValue(1e21); }, "1e+21"},
        {"small double", [] { return EventValue(1.5e-7); }, "1.5e-07"},
        {"true", [] { return EventValue(true); }, "true"},
        {"false", [] { return EventValue(false); }, "false"},
        {"string", [] { return EventValue("level_start"); }, R"("level_start")"},
        {"empty string", [] { return EventValue(std::string()); }, R"("")"},
        {"quotes and backslash", [] { return EventValue(R"(say "hi" \o/)"); }, R"("say \"hi\" \\o/")"},
        {"control characters", [] { return EventValue(std::string_view("a\nb\tc\x01\0d", 8)); },
         R"("a\nb\tc\u0001\u0000d")"},
        {"UTF-8 as is", [] { return EventValue("çğü € 😀"); }, "\"çğü € 😀\""},
        {"enumeration name", [] { return EventValue::of(TestAdType::INTERSTITIAL); }, R"("INTERSTITIAL")"},
        {"stored int32", [] { return EventValue(stored(std::int32_t{7})); }, "7"},
        {"stored float", [] { return EventValue(stored(0.99f)); }, "0.99"},
        {"stored string", [] { return EventValue(stored(std::string("x"))); }, R"("x")"},
        {"stored bool", [] { return EventValue(stored(true)); }, "true"},
    };
    for (const auto& c : cases) {
        // The same table goes through both writers, so a difference in formatting between them
        // shows up under the name of the case.
        EXPECT_EQ(single(c.value()), std::string(R"({"v":)") + c.json + "}") << c.name;
        EXPECT_EQ(singleText(c.value()), std::string(R"({"v":)") + c.json + "}") << c.name;
    }
}

TEST(EventDocumentTest, KeysKeepFirstPositionWhenReplaced) {
    EventDocument doc;
    doc.set("type", "level_start");
    doc.set("time", std::int64_t{1});
    doc.set("level_id", "1001"); // a user property of that name
    doc.set("idfa", "abc");
    doc.set("time", std::int64_t{2});
    doc.set("level_id", "7001"); // the event's own parameter
    EXPECT_EQ(doc.json(), R"({"type":"level_start","time":2,"level_id":"7001","idfa":"abc"})");
    // Six calls set four different keys, and a replacement doesn't add to the count.
    EXPECT_EQ(doc.size(), 4U);

    // A replacement may change the type, and clearing starts a new document.
    doc.set("idfa", 1.5);
    // The new value has another length and type than "abc". The member added next shows that the
    // end of the text is still found correctly.
    EXPECT_EQ(doc.json(), R"({"type":"level_start","time":2,"level_id":"7001","idfa":1.5})");
    doc.set("added", true);
    EXPECT_EQ(doc.json(), R"({"type":"level_start","time":2,"level_id":"7001","idfa":1.5,"added":true})");
    doc.clear();
    EXPECT_EQ(doc.json(), "{}");
    // Keys follow the order in which they were set, not the alphabet, and nothing from before
    // clear() comes back.
    doc.set("b", 1);
    doc.set("a", 2);
    EXPECT_EQ(doc.json(), R"({"b":1,"a":2})");
}

// Random sequences of sets, reads and clears against a tree with the same rule (a replaced key
// keeps its place), including keys and texts that need escaping.
TEST(EventDocumentTest, MatchesAnOrderedTreeOverRandomEdits) {
    // The fixed seed makes each run perform the same edits, so a failing step can be reproduced.
    std::mt19937 random(3);
    const std::vector<std::string> keys = {"type", "time", "a", "level_id", "k\"q", "tab\t", "é", "ab_x", ""};
    const std::vector<std::string> texts = {
        "x", "", "7001", "say \"hi\"", "line\nbreak", "çğü", "0123456789abcdefghij"};
    EventDocument doc;
    // ordered_json keeps members in insertion order and compares them in that order, so a key in
    // the wrong place fails as well as a wrong value.
    nlohmann::ordered_json model = nlohmann::ordered_json::object();
    for (int step = 0; step < 5000; ++step) {
        const std::string& key = keys[random() % keys.size()];
        switch (random() % 6) {
        case 0: {
            // Widening to a signed type before subtracting lets small draws become negative
            // numbers.
            const auto v = static_cast<std::int64_t>(random()) - 1000000;
            doc.set(key, v);
            model[key] = v;
            break;
        }
        case 1: {
            // Eighths are exact in binary, 12345 / 8 = 1543.125 for instance. A whole result is
            // written without a fraction and parsed as an integer, which still compares equal to
            // the model's double.
            const double v = static_cast<double>(random() % 100000) / 8.0;
            doc.set(key, v);
            model[key] = v;
            break;
        }
        case 2: {
            const bool v = random() % 2 == 0;
            doc.set(key, v);
            model[key] = v;
            break;
        }
        case 3:
        case 4: {
            const std::string& v = texts[random() % texts.size()];
            doc.set(key, v);
            model[key] = v;
            break;
        }
        case 5:
            // One draw in six lands here and one in eight of those clears, so about 100 of the
            // 5000 steps do. That leaves documents time to collect keys in between.
            if (random() % 8 == 0) {
                doc.clear();
                model = nlohmann::ordered_json::object();
            }
            break;
        }
        // Reading only now and then leaves runs of edits without a read between them, and also
        // shows that a read doesn't disturb the edits that follow.
        if (random() % 3 == 0) {
            ASSERT_EQ(nlohmann::ordered_json::parse(doc.json()), model)
                << "step " << step << ": " << doc.json();
        }
    }
    EXPECT_EQ(nlohmann::ordered_json::parse(doc.json()), model);
}

TEST(EventDocumentTest, MergesAStoredMapInOrder) {
    ValueMap props;
    props.set("user_id", std::string("u1"));
    props.set("score", std::int32_t{3});
    // The map keeps user_id in its first place when the value is replaced, and the document takes
    // over that order: user_id comes before score.
    props.set("user_id", std::string("u2"));
    EventDocument doc;
    doc.set("type", "screen");
    doc.set(props);
    EXPECT_EQ(doc.json(), R"({"type":"screen","user_id":"u2","score":3})");
}

TEST(EventDocumentTest, LeavesOutValuesJsonCannotHoldAndReportsThem) {
    EventDocument doc;
    doc.set("kept", 1);
    doc.set("absent", EventValue());
    // A char is refused rather than written as a number or a one-letter string.
    doc.set("letter", EventValue('x'));
    doc.set("unnamed", EventValue::of(Unnamed::A));
    doc.set("nan", std::numeric_limits<double>::quiet_NaN());
    doc.set("inf", -std::numeric_limits<float>::infinity());
    doc.set("kept", EventValue()); // a rejected value does not erase the earlier one
    EXPECT_EQ(doc.json(), R"({"kept":1})");

    std::vector<std::string> lines;
    for (const auto& issue : doc.issues())
        lines.push_back(EventDocument::describe(issue));
    // Notes come in the order of the calls, one for each refused value. An empty EventValue has no
    // type to name, so its line ends after the colon.
    const std::vector<std::string> expected = {
        "Analytics property : absent has invalid type of: ",
        "Analytics property : letter has invalid type of: char",
        "Analytics property : unnamed has invalid type of: " + std::string(typeNameOf<Unnamed>()),
        "Analytics property : nan has a value that is not a finite number: nan",
        "Analytics property : inf has a value that is not a finite number: -inf",
        "Analytics property : kept has invalid type of: ",
    };
    EXPECT_EQ(lines, expected);
    // The expected line above is built with typeNameOf itself, so an empty or wrong name would
    // match on both sides. This checks the name on its own.
    EXPECT_NE(typeNameOf<Unnamed>().find("Unnamed"), std::string_view::npos);
    doc.clear();
    EXPECT_TRUE(doc.issues().empty());
}

TEST(EventDocumentTest, ReplacesInvalidUtf8SoTheTextStaysReadable) {
    EventDocument doc;
    // The byte C3 announces a second byte, but '(' is not one, so C3 alone is replaced and the
    // bracket stays. The three bytes of the surrogate are replaced one by one, giving three
    // replacement characters before the z.
    doc.set("name", std::string_view("ok\xC3(\xED\xA0\x80z", 8)); // broken pair, then a surrogate
    doc.set(std::string_view("k\xFF", 2), 1);
    doc.set(std::string_view("k\xFE", 2), 2); // repairs to the same key: replaces in place
    const auto parsed = nlohmann::ordered_json::parse(doc.json()); // throws on invalid UTF-8
    EXPECT_EQ(parsed["name"], "ok\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
    EXPECT_EQ(parsed["k\xEF\xBF\xBD"], 2);
    // The two broken keys are repaired to one, so only it and "name" are left, while the notes
    // below still count the three calls.
    EXPECT_EQ(parsed.size(), 2U);
    ASSERT_EQ(doc.issues().size(), 3U);
    EXPECT_EQ(doc.issues()[0].kind, EventDocument::Issue::Kind::InvalidUtf8);
}

// The writer behind recording: ready members and converted ones, with the document's checks.
TEST(EventDocumentTest, EventTextWritesAndReportsAsADocumentWould) {
    // Every quote takes two bytes once escaped, so the 5000 characters become 10000 and room
    // reserved for the unescaped length runs out.
    const std::string longEscaped(5000, '"'); // grows the buffer while escaping
    // No key is repeated here, so the two writers can be compared directly; repeated keys are
    // covered by the test of gathered members. Four of the values and one key are such that a note
    // is expected.
    const std::vector<std::pair<std::string, std::function<EventValue()>>> members = {
        {"type", [] { return EventValue("level_start"); }},
        {"absent", [] { return EventValue(); }},
        {"letter", [] { return EventValue('x'); }},
        {"nan", [] { return EventValue(std::numeric_limits<double>::quiet_NaN()); }},
        {"name", [] { return EventValue(std::string_view("ok\xC3(", 4)); }},
        {std::string("k\xFF", 2), [] { return EventValue(1); }},
        {"quotes", [&] { return EventValue(longEscaped); }},
        {"fill", [] { return EventValue(0.99f); }},
    };
    EventDocument doc;
    EventText text;
    for (int round = 0; round < 2; ++round) { // the second round reuses the grown buffers
        doc.clear();
        text.start();
        doc.set("first", 1);
        text.member("first", 1);
        for (const auto& [key, value] : members) {
            doc.set(key, value());
            text.member(key, value());
        }
        EventDocument ready;
        ready.set("sid", "s");
        ready.set("os_version", 34);
        const std::string_view readyJson = ready.json();
        // Cuts off the outer braces, leaving "sid":"s","os_version":34 to be inserted as it
        // stands. The view points into `ready`, which must therefore live until the members have
        // been written.
        text.members(readyJson.substr(1, readyJson.size() - 2));
        // An empty group of members must add nothing, not even a comma.
        text.members({});
        doc.set("sid", "s");
        doc.set("os_version", 34);
        EXPECT_EQ(text.finish(), doc.json());
        ASSERT_EQ(text.issues().size(), doc.issues().size());
        for (std::size_t i = 0; i < doc.issues().size(); ++i)
            EXPECT_EQ(EventDocument::describe(text.issues()[i]), EventDocument::describe(doc.issues()[i]));
    }
    // The notes are for absent, letter, nan, the text of name and the broken key. Two rounds still
    // give five, because clear() drops those of the round before.
    EXPECT_EQ(doc.issues().size(), 5U);

    text.start();
    // Ready members may also come first, and the comma is then written before the member that
    // follows.
    text.members(R"("a":1)");
    text.member("b", 2);
    EXPECT_EQ(text.finish(), R"({"a":1,"b":2})");
    text.start();
    EXPECT_EQ(text.finish(), "{}");
    EXPECT_TRUE(text.issues().empty());
}

TEST(EventDocumentTest, StringsSurviveAJsonRoundTrip) {
    std::mt19937 random(7);
    // The zero byte is built with a length because a plain "\0" literal would convert to an empty
    // string. The list mixes characters that need escaping with ones that may stand as they are.
    const std::vector<std::string> pieces = {
        "\"",   "\\",   "/", "\b", "\f", "\n",     "\r", "\t", std::string(1, '\0'),
        "\x1F", "\x7F", "é", "€",  "😀",  "\u2028", "a",  " "};
    EventDocument doc;
    for (int round = 0; round < 500; ++round) {
        std::string text;
        // Lengths run from 0 to 11, so the empty text is tried as well.
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        doc.clear();
        // The text serves as key and value at once, which puts both through the escaping.
        doc.set(text, text);
        const auto parsed = nlohmann::json::parse(doc.json());
        ASSERT_EQ(parsed.at(text), text) << doc.json();
        // Parsing alone would not show where a line break came from: the written event itself must
        // stay on one line, with these characters present in escaped form only.
        ASSERT_EQ(doc.json().find_first_of("\n\r\t"), std::string_view::npos) << doc.json();
    }
}

// The shortest form is only right if it reads back to the very same value.
TEST(EventDocumentTest, NumbersReadBackToTheSameValue) {
    std::mt19937_64 random(11);
    EventDocument doc;
    auto numberText = [&](const EventValue& v) {
        doc.clear();
        doc.set("n", v);
        const std::string_view json = doc.json();
        // The prefix {"n": takes five characters and the closing brace one more: {"n":0.5} has
        // nine, which leaves three for 0.5. The result is a view into `doc` and holds only until
        // the next call.
        return json.substr(5, json.size() - 6);
    };
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        // Reading random bits as a double reaches the whole range of exponents, subnormal values
        // included. The patterns that are infinite or not a number are skipped, as a document
        // refuses them.
        double d = std::bit_cast<double>(bits);
        if (!std::isfinite(d)) continue;
        // Random exponents seldom give numbers of everyday size. Each third round therefore takes
        // a whole number of up to 44 bits, which a double holds exactly, and divides it by a power
        // of two up to 2^39.
        if (i % 3 == 0) d = std::ldexp(static_cast<double>(bits >> 20), -static_cast<int>(random() % 40));
        const std::string_view dt = numberText(d);
        double back = 0;
        ASSERT_EQ(std::from_chars(dt.data(), dt.data() + dt.size(), back).ec, std::errc()) << dt;
        ASSERT_EQ(back, d) << dt;

        // The low 32 bits of the same draw are tried as a float. It must read back as a float,
        // since its shortest digits need not give the same double.
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (!std::isfinite(f)) continue;
        const std::string_view ft = numberText(f);
        float fback = 0;
        ASSERT_EQ(std::from_chars(ft.data(), ft.data() + ft.size(), fback).ec, std::errc()) << ft;
        ASSERT_EQ(fback, f) << ft;
        // Whole floats below 1e21 have to look like integers, without a decimal point or an
        // exponent.
        if (std::trunc(f) == f && std::fabs(f) < 1e21f) {
            ASSERT_EQ(ft.find_first_of(".e"), std::string_view::npos) << ft;
        }
    }
}

TEST(EventDocumentTest, IntegersAreWrittenAsToCharsWritesThem) {
    std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max()};
    // Every digit count, at and around each power of ten, both signs.
    for (std::int64_t p = 1;; p *= 10) {
        for (const std::int64_t v : {p - 1, p, p + 1})
            values.insert(values.end(), {v, -v});
        // Stops at 10^18, the largest power of ten that fits; one more multiplication would
        // overflow the signed type.
        if (p > std::numeric_limits<std::int64_t>::max() / 10) break;
    }
    std::mt19937_64 random(5);
    for (int i = 0; i < 5000; ++i) {
        // Shifting by 0 to 63 bits spreads the values over all sizes, where unshifted draws would
        // nearly all have 18 or more digits.
        const auto v = static_cast<std::int64_t>(random() >> (random() % 64));
        // The smallest int64 has no positive counterpart, so negating it would overflow, and it is
        // kept as it is.
        values.push_back(i % 2 != 0 && v != std::numeric_limits<std::int64_t>::min() ? -v : v);
    }
    auto expected = [](auto v) {
        // The longest texts, the smallest int64 and the largest uint64, take 20 characters each.
        // to_chars adds no terminator, so the end comes from the pointer it returns.
        char digits[24];
        return std::string(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    };
    for (const std::int64_t v : values) {
        ASSERT_EQ(single(EventValue(v)), R"({"v":)" + expected(v) + "}");
        // Converting negative values gives the upper half of the unsigned range, -1 becoming
        // 18446744073709551615. The signed form goes through the document and the unsigned one
        // through EventText.
        const auto u = static_cast<std::uint64_t>(v);
        ASSERT_EQ(singleText(EventValue(u)), R"({"v":)" + expected(u) + "}");
    }
}

// Building an event the way the client does: the eight default keys, two A/B groups, two user
// properties and three parameters.
void buildTypicalEvent(EventDocument& doc, std::int64_t time) {
    // Clearing instead of making a new document keeps the grown buffers, which the allocation test
    // below depends on.
    doc.clear();
    doc.set("type", "level_success");
    doc.set("time", time);
    doc.set("sid", "5f2b9c0e7d1a4e3f8b6c2a9d0e1f3a4b");
    doc.set("app_id", "com.example.sandbag");
    doc.set("version", "1.4.2");
    doc.set("os", "android");
    doc.set("os_version", std::int32_t{34});
    doc.set("udid", "8e1f0c4a-2b3d-4e5f-9a6b-7c8d9e0f1a2b");
    doc.set("ab_knife_speed", std::int32_t{1});
    doc.set("ab_ad_interval", std::int32_t{0});
    doc.set("user_id", "player-000123");
    doc.set("idfa", "00000000-0000-0000-0000-000000000000");
    doc.set("level_id", "7001");
    doc.set("level_duration", std::int32_t{48});
    doc.set("fill", 0.99f);
}

// Once the buffers have grown, building another event and viewing its JSON must not allocate at
// all; only the string handed out by toJson() may.
TEST(EventDocumentTest, RecordingAllocatesOnlyTheEventText) {
    EventDocument doc;
    buildTypicalEvent(doc, 1766480000000); // grows the buffers once
    const std::string first = doc.toJson();

    test::resetAllocationStats();
    // The time differs from the first only in its last digit, so the event has the same length and
    // fits the buffers exactly as before.
    buildTypicalEvent(doc, 1766480000001);
    const std::string_view text = doc.json();
    EXPECT_EQ(test::allocationStats().count, 0U);
    const std::string copy = doc.toJson();
    // The count runs on from the reset, so this single allocation is the copy made by toJson().
    EXPECT_EQ(test::allocationStats().count, 1U);

    EXPECT_EQ(text.size(), first.size());
    // The members are the 8 default keys, 2 groups, 2 user properties and 3 parameters.
    EXPECT_EQ(nlohmann::ordered_json::parse(copy).size(), 15U);
    EXPECT_NE(copy.find(R"("os_version":34,)"), std::string::npos);
    EXPECT_NE(copy.find(R"("fill":0.99})"), std::string::npos);
}

TEST(EventDocumentTest, BatchTextIsAJsonArrayOfTheEvents) {
    EXPECT_EQ(buildBatchText(std::vector<std::string>{}), "[]");
    EXPECT_EQ(buildBatchText(std::vector<std::string>{R"({"a":1})"}), R"([{"a":1}])");
    const std::vector<std::string> two = {R"({"type":"a"})", R"({"type":"b","v":0.5})"};
    // One allocation for the whole batch means that its size is known before writing starts, so
    // the text doesn't grow event by event.
    test::resetAllocationStats();
    const std::string batch = buildBatchText(two);
    EXPECT_EQ(test::allocationStats().count, 1U);
    EXPECT_EQ(batch, R"([{"type":"a"},{"type":"b","v":0.5}])");
}

TEST(EventDocumentTest, RecognisesEventTexts) {
    // Checking nested values by recursion could exhaust the stack at this depth. The closed text
    // must be accepted and the unclosed one rejected, without a crash in either case.
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string unclosed = "{\"a\":" + std::string(100000, '[');
    // An event text is one JSON object and nothing else: a leading space, a second object or bytes
    // after the brace rule it out. The text with the zero byte has an explicit length of 10, to
    // show that the check doesn't stop at the zero. Invalid UTF-8 inside a string is rejected too.
    const struct {
        std::string text;
        bool event;
    } cases[] = {
        {R"({"type":"level_start","time":1})", true},
        {"{}", true},
        {deep, true},
        {"", false},
        {"[]", false},
        {" {}", false},
        {"{", false},
        {R"({"a":1}x)", false},
        {R"({"a":1}{"b":2})", false},
        {std::string("{}\0garbage", 10), false},
        {"{\"a\":\"\xC3\"}", false},
        {unclosed, false},
    };
    // Just the start of a text is printed on failure, as the deep one is over 200,000 characters
    // long.
    for (const auto& c : cases)
        EXPECT_EQ(isEventText(c.text), c.event) << c.text.substr(0, 40);
}

// The recorder writes an event that repeats a key by gathering its members (EventMembers) and
// writing them through an EventText: the bytes and the notes must be a document's.
TEST(EventDocumentTest, GatheredMembersWriteWhatADocumentWrites) {
    using Set = std::pair<std::string, EventValue>;
    // These strings are declared before the cases so that they outlive the values that view them.
    // A lone E9 at the end is invalid UTF-8, and its repaired form is the second string.
    const std::string broken = "caf\xE9";
    const std::string repaired = "caf\xEF\xBF\xBD";
    // In the second case NaN does not displace the 1 set before it, and the empty "b" is left out,
    // so the result is {"a":1} with two notes. In the third the broken key equals the repaired
    // one, which ends up with the value 2 in first place.
    const struct {
        const char* name;
        std::vector<Set> sets;
    } cases[] = {
        {"a repeated key keeps its first place", {{"a", 1}, {"b", 2}, {"a", "three"}}},
        {"a refused value keeps the earlier one", {{"a", 1}, {"a", std::nan("")}, {"b", EventValue()}}},
        {"a broken key joins its repaired twin", {{repaired, 1}, {broken, 2}, {"c", 3}}},
        {"broken and escaped texts", {{"q", "say \"hi\"\n"}, {"t", std::string_view(broken)}, {"q", 0.5f}}},
        {"type and time replaced in place", {{"type", "x"}, {"time", std::int64_t{5}}, {"type", "y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventDocument doc;
        EventMembers members;
        for (const auto& [key, value] : c.sets) {
            doc.set(key, value);
            members.set(key, value);
        }
        EventText text;
        text.start();
        members.writeTo(text);
        EXPECT_EQ(text.finish(), doc.json());
        // Values are checked and repaired while they are gathered, so the notes belong to the
        // EventMembers and the writer finds nothing left to report.
        EXPECT_TRUE(text.issues().empty());
        ASSERT_EQ(members.issues().size(), doc.issues().size());
        for (std::size_t i = 0; i < doc.issues().size(); ++i)
            EXPECT_EQ(EventDocument::describe(members.issues()[i]), EventDocument::describe(doc.issues()[i]));
    }
}

} // namespace
} // namespace sb
