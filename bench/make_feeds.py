#!/usr/bin/env python3
"""Writes benchmark feeds: N RSS 2.0 documents of realistic shape (HTML descriptions with
entities and CDATA), or one large document of a given size.

    make_feeds.py DIR COUNT ITEMS          -> DIR/feed01.xml .. feedNN.xml
    make_feeds.py DIR --large MIB [ITEMS]  -> DIR/large.xml of about MIB mebibytes; with ITEMS,
                                              that many items with long descriptions
"""
import os
import sys

PARAGRAPH = (
    "<p>The harbour board met on Tuesday &amp; agreed to extend the pier by "
    "forty metres. &ldquo;It&rsquo;s overdue,&rdquo; said the chair &mdash; "
    "residents had asked for it since 1998. See <a href=\"http://127.0.0.1/x?a=1&amp;b=2\">"
    "the minutes</a> for details.</p><p>Costs are estimated at &pound;1.2m; work "
    "starts in spring.<br/>Caf&eacute; owners welcomed the news.</p>"
)


def item(feed, number):
    return (
        "<item>\n"
        f"  <title>Item {number} of feed {feed}: harbour news &amp; more</title>\n"
        f"  <link>http://127.0.0.1/feed{feed}/item{number}</link>\n"
        f"  <guid isPermaLink=\"false\">feed{feed}-item{number}</guid>\n"
        f"  <pubDate>Mon, 0{1 + number % 9} Dec 2026 1{number % 10}:00:00 +0000</pubDate>\n"
        f"  <description><![CDATA[{PARAGRAPH * (1 + number % 3)}]]></description>\n"
        "</item>\n"
    )


def document(feed, items):
    head = (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
        f"<title>Benchmark feed {feed}</title>\n"
        f"<link>http://127.0.0.1/feed{feed}</link>\n"
        "<description>Generated for the update benchmark</description>\n"
    )
    return head + "".join(item(feed, n) for n in range(1, items + 1)) + "</channel>\n</rss>\n"


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    if sys.argv[2] == "--large":
        target = int(sys.argv[3]) * 1024 * 1024
        if "--under" in sys.argv:
            target -= 64 * 1024
            sys.argv.remove("--under")
        with open(os.path.join(out, "large.xml"), "w", encoding="utf-8") as f:
            f.write(document(1, 0).replace("</channel>\n</rss>\n", ""))
            if len(sys.argv) > 4:
                items = int(sys.argv[4])
                repeat = max(1, target // items // len(PARAGRAPH))
                for n in range(1, items + 1):
                    f.write(item(1, n).replace(PARAGRAPH * (1 + n % 3), PARAGRAPH * repeat))
            else:
                written = f.tell()
                n = 1
                while True:
                    text = item(1, n)
                    if written + len(text.encode("utf-8")) + 32 > target:
                        break
                    f.write(text)
                    written += len(text.encode("utf-8"))
                    n += 1
            f.write("</channel>\n</rss>\n")
        return
    count, items = int(sys.argv[2]), int(sys.argv[3])
    for feed in range(1, count + 1):
        with open(os.path.join(out, f"feed{feed:02d}.xml"), "w", encoding="utf-8") as f:
            f.write(document(feed, items))


if __name__ == "__main__":
    main()
