#!/usr/bin/env python3
"""Writes hostile RSS 2.0 documents of a given size: the shapes a broken or malicious feed can
take that once made the content pipeline quadratic or multiplied the text it holds.

    make_hostile.py DIR MIB SHAPE [SHAPE ...]   -> DIR/<shape>.xml, each about MIB mebibytes
    make_hostile.py --list                       -> the shape names

MIB may be a fraction; "32-" means just under the 32 MiB that a fetch accepts.
"""
import os
import sys

HEAD = (
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rss version=\"2.0\">\n<channel>\n"
    "<title>Hostile shapes</title>\n<link>http://127.0.0.1/hostile</link>\n"
)
TAIL = "</channel>\n</rss>\n"
WORDS = "the harbour board met on tuesday and agreed to extend the pier by forty metres "


def repeat(unit, size):
    """`unit` repeated to about `size` characters."""
    return unit * max(1, size // len(unit))


def one_item(body):
    return (
        "<item>\n<title>One item</title>\n<link>http://127.0.0.1/hostile/1</link>\n"
        f"<description>{body}</description>\n</item>\n"
    )


def filler_items(count):
    return "".join(
        f"<item><title>Item {n}</title><link>http://127.0.0.1/hostile/{n}</link>"
        f"<description>Short text {n}.</description></item>\n"
        for n in range(1, count + 1)
    )


def shape_text(shape, size):
    """The whole document of `shape`, its variable part about `size` characters."""
    if shape == "numeric_refs":  # "&#" with no ";" after it
        return HEAD + one_item(repeat("&#", size)) + TAIL
    if shape == "hex_refs":
        return HEAD + one_item(repeat("&#x", size)) + TAIL
    if shape == "ampersands":
        return HEAD + one_item(repeat("&", size)) + TAIL
    if shape == "amp_letters":  # one "&" and then letters to the end
        return HEAD + one_item("&" + repeat("abcdefghij", size)) + TAIL
    if shape == "unclosed_lt":  # "<" never closed, inside CDATA and escaped
        half = size // 2
        return HEAD + one_item("<![CDATA[" + repeat("<a ", half) + "]]>" +
                               repeat("&lt;b ", half)) + TAIL
    if shape == "unclosed_descriptions":  # 50 items, one closing text at the very end
        items = "".join(
            f"<item><title>Item {n}</title><link>http://127.0.0.1/hostile/{n}</link>"
            f"<description>Text of item {n}\n" for n in range(1, 51))
        return HEAD + items + repeat(WORDS, size) + "</description></item>\n" + TAIL
    if shape == "one_item":  # one well-formed item of plain text filling the document
        return HEAD + one_item(repeat(WORDS, size)) + TAIL
    if shape == "one_item_html":  # one well-formed item of escaped HTML paragraphs
        paragraph = ("&lt;p&gt;The board met &amp;amp; agreed &amp;ldquo;at last&amp;rdquo;."
                     "&lt;br/&gt;Costs &amp;pound;1.2m.&lt;/p&gt;\n")
        return HEAD + one_item(repeat(paragraph, size)) + TAIL
    if shape == "channel_title":  # a huge channel title repeated by every message
        return (HEAD.replace("<title>Hostile shapes</title>",
                             "<title>" + repeat(WORDS, size) + "</title>")
                + filler_items(50) + TAIL)
    if shape == "guid_in_open_link":  # each guid asks whether the item has a link
        return (HEAD + "<item><title>One item</title>" + repeat("<link><guid>", size)
                + "</link></item>\n" + TAIL)
    if shape == "overlapping_fields":  # title, link, date and description all around one text
        return (HEAD + "<item><title><link><pubDate><description>" + repeat(WORDS, size)
                + "</description></pubDate></link></title></item>\n" + TAIL)
    raise SystemExit(f"make_hostile.py: unknown shape {shape}")


SHAPES = ["numeric_refs", "hex_refs", "ampersands", "amp_letters", "unclosed_lt",
          "unclosed_descriptions", "one_item", "one_item_html", "channel_title",
          "guid_in_open_link", "overlapping_fields"]


def main():
    if sys.argv[1:] == ["--list"]:
        print(" ".join(SHAPES))
        return
    out, mib, shapes = sys.argv[1], sys.argv[2], sys.argv[3:]
    if mib.endswith("-"):
        target = int(float(mib[:-1]) * 1048576) - 64 * 1024
    else:
        target = int(float(mib) * 1048576)
    os.makedirs(out, exist_ok=True)
    for shape in shapes:
        frame = len(shape_text(shape, 0).encode("utf-8"))
        text = shape_text(shape, max(0, target - frame))
        with open(os.path.join(out, f"{shape}.xml"), "w", encoding="utf-8", newline="") as f:
            f.write(text)


if __name__ == "__main__":
    main()
