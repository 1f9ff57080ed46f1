#include "content/LinkResolve.h"

#include <gtest/gtest.h>

namespace zeft {
namespace {

struct Case {
    const char* reference;
    const char* expected;
};

TEST(LinkResolve, FollowsTheReferenceResolutionExamples) {
    const char* base = "http://a/b/c/d;p?q";
    const Case cases[] = {
        // Normal examples.
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        // Strict: a reference with a scheme stands as written, even the base's own scheme.
        {"http:g", "http:g"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveLink(c.reference, base), c.expected) << c.reference;
}

TEST(LinkResolve, LinksOfRealFeedsAndWhatIsLeftAlone) {
    const char* base = "https://blog.example.org/feed/";
    const Case cases[] = {
        {"/2025/08/26/release/", "https://blog.example.org/2025/08/26/release/"},
        {"//cdn.example.net/post", "https://cdn.example.net/post"},
        {"post.html", "https://blog.example.org/feed/post.html"},
        // Characters are copied as written: nothing is percent-encoded or decoded.
        {"caf\u00e9/%7Euser?q=a|b", "https://blog.example.org/feed/caf\u00e9/%7Euser?q=a|b"},
        // Absolute links are written exactly as they stand, dot segments and all.
        {"https://other.example/a/../b", "https://other.example/a/../b"},
        {"mailto:editor@example.org", "mailto:editor@example.org"},
        // No URL a caller could use: left as it is.
        {"", ""},
        {"a b.html", "a b.html"},
        {"post\x7f.html", "post\x7f.html"},
        {"<post>", "<post>"},
        {"say\"hi\"", "say\"hi\""},
        {"tab\there", "tab\there"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveLink(QString::fromUtf8(c.reference), base), QString::fromUtf8(c.expected))
            << c.reference;
    // Without a base that has a scheme there is nothing to resolve against.
    EXPECT_EQ(resolveLink("/a", ""), "/a");
    EXPECT_EQ(resolveLink("/a", "blog.example.org/feed"), "/a");
    EXPECT_EQ(resolveLink("", "http://a/b"), "");
    // A base without a path.
    EXPECT_EQ(resolveLink("g", "http://a"), "http://a/g");
    EXPECT_EQ(resolveLink("?q", "http://a"), "http://a?q");
}

} // namespace
} // namespace zeft
