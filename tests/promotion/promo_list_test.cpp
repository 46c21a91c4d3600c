// Reading the promotion list: the server's fields, bodies that are refused,
// and agreement with the old cutting rule on every list that rule reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cut_list.h"
#include "promotion/PromoIcon.h"

namespace {

// The six values compared for each record, kept apart from PromoIcon so that expected results can
// be written as plain braces and anything else in a PromoIcon, such as ready, stays out of the
// comparison.
struct Fields {
    int id;
    std::string bundle_id, image_url;
    bool active;
    std::string image_link, hit_link;
};

std::vector<Fields> fields_of(const std::vector<PromoIcon>& icons) {
    std::vector<Fields> out;
    for (const PromoIcon& i : icons) out.push_back({i.id, i.bundle_id, i.image_url, i.active, i.image_link, i.hit_link});
    return out;
}

bool operator==(const Fields& a, const Fields& b) {
    return a.id == b.id && a.bundle_id == b.bundle_id && a.image_url == b.image_url && a.active == b.active &&
           a.image_link == b.image_link && a.hit_link == b.hit_link;
}

// GoogleTest finds this by argument-dependent lookup and uses it to print readable records when a
// comparison fails.
void PrintTo(const Fields& f, std::ostream* os) {
    *os << "{" << f.id << ", " << f.bundle_id << ", " << f.image_url << ", " << f.active << ", " << f.image_link
        << ", " << f.hit_link << "}";
}

}  // namespace

TEST(PromoList, ReadsTheServersFields) {
    // Each row pairs a body with the records it must give, in order. An entry of {} still makes a
    // record, with every field at its default. The id 99999999999 is a valid JSON number but does
    // not fit a 32-bit int, so it is left at 0 just like "7" and 1.5.
    struct Case {
        const char* what;
        std::string body;
        std::vector<Fields> want;
    } cases[] = {
        {"as the server writes it",
         R"([{"id":1,"bundle_id":"com.a","image_url":"u1","active":true,"image_link":"http://h/a.png","hit_link":"l1"},)"
         R"({"id":2,"bundle_id":"com.b","image_url":"u2","active":false,"image_link":"http://h/b.png","hit_link":"l2"}])",
         {{1, "com.a", "u1", true, "http://h/a.png", "l1"}, {2, "com.b", "u2", false, "http://h/b.png", "l2"}}},
        {"missing keys keep their defaults, extra keys are ignored",
         R"([{"bundle_id":"com.a","rating":4.5,"tags":["x","y"],"owner":{"name":"n"}},{}])",
         {{0, "com.a", "", false, "", ""}, {0, "", "", false, "", ""}}},
        {"a value of another type is left at its default",
         R"([{"id":"7","bundle_id":3,"active":"true","image_link":null},{"id":1.5,"active":1},{"id":99999999999}])",
         {{0, "", "", false, "", ""}, {0, "", "", false, "", ""}, {0, "", "", false, "", ""}}},
        {"values may hold braces, brackets and commas",
         R"([{"bundle_id":"com.a}b","image_link":"http://h/{x}.png?q=[1,2]","hit_link":"},{","active":true}])",
         {{0, "com.a}b", "", true, "http://h/{x}.png?q=[1,2]", "},{"}}},
        {"spaces and line breaks anywhere",
         "[ {\"id\" : 3 ,\n \"active\" : true } ,\n\t{ \"id\":-4 } ]",
         {{3, "", "", true, "", ""}, {-4, "", "", false, "", ""}}},
        {"escapes in text", R"([{"bundle_id":"com.\u0061\"q\"","hit_link":"a\\b"}])",
         {{0, "com.a\"q\"", "", false, "", "a\\b"}}},
        {"keys match by exact name", R"([{"ID":5,"Active":true,"bundle_id ":"x"}])", {{0, "", "", false, "", ""}}},
        {"an empty list", "[]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        EXPECT_EQ(fields_of(read_promo_list(c.body, problem)), c.want);
        // An empty list and a refused body both give no records; only the problem text tells them
        // apart.
        EXPECT_EQ(problem, "");
    }
}

TEST(PromoList, RefusesWhatIsNotAListOfObjects) {
    // Nesting this deep can exhaust the stack of a reader that recurses once per level. The outer
    // array holds an array, not an object, so the body must be refused.
    const std::string deep_arrays = std::string(100000, '[') + std::string(100000, ']');
    std::string deep_value = R"([{"id":1,"x":)";
    deep_value.append(std::string(50000, '[')).append(std::string(50000, ']')).append("}]");
    const std::string cases[] = {
        "", "<html>Bad gateway</html>", "{}", R"({"id":1})", "null", "42", R"("[]")", "[1,2]",
        R"([{"id":1},"x"])", R"([{"id":1}],)", R"([{"id":1})", R"([{"id":1},])", "[{\"bundle_id\":\"a\xff\"}]",
        deep_arrays,
    };
    for (const std::string& body : cases) {
        // Cut to 40 characters, since one of the bodies is 200000 long.
        SCOPED_TRACE(body.substr(0, 40));
        std::string problem;
        EXPECT_TRUE(read_promo_list(body, problem).empty());
        EXPECT_NE(problem, "");
    }
    // Deep nesting inside an entry is a value nobody reads: the entry stays.
    std::string problem;
    EXPECT_EQ(fields_of(read_promo_list(deep_value, problem)), (std::vector<Fields>{{1, "", "", false, "", ""}}));
}

// The cutting rule read one object per "}"; on every list it reads without
// fault, the JSON reader gives the same records in the same order.
TEST(PromoList, AgreesWithTheCuttingRuleOnEveryListItReads) {
    // The fixed seed gives the same lists on each run, so a failure can be repeated. The standard
    // fixes the output of mt19937 but not that of its distributions, which is why pick() takes a
    // remainder.
    std::mt19937 rng(20261223);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // No "}" in values: that is where the cutting rule breaks, shown below.
    const char* pieces[] = {"a", "X", "0", "9", ".", "_", "-", "/", ":", "?", "&", "=", "#", "%",
                            "[", "]", ",", " ", "{", "\\\\", "\\\"", "\\u00e9", "\xc3\xa9", "\\n"};
    auto text = [&] {
        // Every piece is complete in JSON source, with escapes kept whole, so any sequence of 0 to
        // 11 pieces between the quotes is a valid string.
        std::string s = "\"";
        for (int i = pick(12); i > 0; --i) s.append(pieces[pick(static_cast<int>(std::size(pieces)))]);
        return s + "\"";
    };
    auto value = [&]() -> std::string {
        switch (pick(6)) {
            // Converting to int and dividing by 3 gives ids of both signs, up to 715827882 in
            // size, so they fit an int.
            case 0: return std::to_string(static_cast<int>(rng()) / 3);
            case 1: return pick(2) ? "true" : "false";
            case 2: return "null";
            case 3: return "[1,\"a\",[]]";
            default: return text();
        }
    };
    // Keys are drawn independently of values, so a field often gets the wrong type, and a key can
    // repeat within one object. "extra" and "Id" match no field.
    const char* keys[] = {"id", "bundle_id", "image_url", "active", "image_link", "hit_link", "extra", "Id"};
    for (int round = 0; round < 3000; ++round) {
        std::string body = "[";
        for (int e = pick(6); e > 0; --e) {
            if (body.size() > 1) body.push_back(',');
            body.push_back('{');
            for (int k = pick(8); k > 0; --k) {
                // Only a newly opened object ends in "{" here: a text value may contain one, but
                // its last character is the closing quote.
                if (body.back() != '{') body.push_back(',');
                body.append("\"").append(keys[pick(8)]).append("\":").append(value());
            }
            body.push_back('}');
        }
        body.push_back(']');
        ASSERT_TRUE(test::is_list_of_objects(body)) << body;
        const auto cut = test::cut_list(body);
        // Must stop the test on failure, because the next check dereferences cut.
        ASSERT_TRUE(cut) << body;
        std::string problem;
        EXPECT_TRUE(test::same_records(read_promo_list(body, problem), *cut)) << body;
    }

    // Where it breaks: a "}" inside a value ends the cutting rule's reading.
    const std::string braces = R"([{"bundle_id":"com.a}b","active":true}])";
    // The first cut falls inside "com.a}b", leaving {"bundle_id":"com.a} once the bracket is
    // dropped and the brace put back. Its string never closes, so parsing fails and the result is
    // null.
    EXPECT_FALSE(test::cut_list(braces));
    std::string problem;
    EXPECT_EQ(read_promo_list(braces, problem).size(), 1u);
}

// The fuzz target's seeds and whatever it found worth keeping, replayed.
TEST(PromoList, CorpusReplay) {
    int bodies = 0;
    for (const auto& file : std::filesystem::directory_iterator(PROMO_CORPUS_DIR)) {
        // Binary mode keeps the bytes exactly as stored, with no line-ending translation.
        std::ifstream in(file.path(), std::ios::binary);
        const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(test::check_list_reader(body), "") << file.path();
        ++bodies;
    }
    // Without this count, an empty directory would pass with nothing checked.
    EXPECT_GT(bodies, 0) << "no corpus in " << PROMO_CORPUS_DIR;
}
