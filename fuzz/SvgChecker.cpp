/*
 * Checks a document against the narrow SVG the canvas writes, in one pass from left to right.
 * CheckSvg skips spaces and line breaks between tags and hands each tag to ReadTag, which parses
 * it into an Element. The <svg> root must match the expected size, and every element inside it
 * goes to CheckShape for its attributes and is counted. The first problem found ends the check
 * with a message, and the empty string means none was found.
 */
#include "SvgChecker.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == ':' || c == '_';
}

// A decimal number as the canvas writes it (optional '-', digits, optional fraction),
// finite.
bool IsFiniteNumber(std::string_view text, double* out = nullptr)
{
    // Texts over 40 bytes are refused. There is no exponent, so "1e5" stops at the 'e' and fails.
    if (text.empty() || text.size() > 40) return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++fraction;
        if (fraction == 0) return false;
    }
    // Only digits before the point count here, so ".5" and "-" fail; "5." has already failed for
    // its empty fraction.
    if (digits == 0 || i != text.size()) return false;
    const double v = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    if (out != nullptr) *out = v;
    return true;
}

bool IsColour(std::string_view text)
{
    return text.size() == 7 && text[0] == '#' &&
           text.find_first_not_of("0123456789abcdef", 1) == std::string_view::npos;
}

// "M x y L x y … M x y L x y …": finite coordinates, a move first.
bool IsPathData(std::string_view d)
{
    // The form is "Mx y Lx y": the letter is followed at once by x, then one space, then y, with
    // single spaces between segments. "M1 2 L3 4" reads M, "1", "2", the space, L, "3" and "4",
    // then ends. In "M 1 2" the x is empty and fails, and a trailing space fails where a command
    // is due.
    std::size_t i = 0;
    bool first = true;
    while (i < d.size()) {
        if (!first) {
            if (d[i] != ' ') return false;
            ++i;
        }
        if (i >= d.size()) return false;
        const char command = d[i++];
        if (command != 'M' && command != 'L') return false;
        if (first && command != 'M') return false;
        first = false;
        for (int k = 0; k < 2; ++k) {
            if (k == 1) {
                if (i >= d.size() || d[i] != ' ') return false;
                ++i;
            }
            const std::size_t end = d.find(' ', i);
            const std::string_view number = d.substr(
                i, end == std::string_view::npos ? std::string_view::npos : end - i);
            if (!IsFiniteNumber(number)) return false;
            i += number.size();
        }
    }
    // Empty data fails, since no move was read.
    return !first;
}

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    bool closing = false;
    bool empty = false;
};

// Reads one tag starting at '<'; false when it is not a well-formed tag.
bool ReadTag(std::string_view doc, std::size_t& i, Element& e, std::string& error)
{
    // On entry i is at '<'; on success it ends just past '>'.
    ++i;
    if (i < doc.size() && doc[i] == '/') {
        e.closing = true;
        ++i;
    }
    const std::size_t nameStart = i;
    while (i < doc.size() && IsNameChar(doc[i])) ++i;
    e.name = std::string(doc.substr(nameStart, i - nameStart));
    if (e.name.empty()) return (error = "a tag without a name"), false;
    for (;;) {
        while (i < doc.size() && (doc[i] == ' ' || doc[i] == '\n')) ++i;
        if (i >= doc.size()) return (error = "a tag that does not end"), false;
        if (doc[i] == '>') {
            ++i;
            return true;
        }
        // Self-closing is only for opening tags; in "</svg/>" the '/' reaches the error for
        // attributes in a closing tag.
        if (doc[i] == '/' && i + 1 < doc.size() && doc[i + 1] == '>' && !e.closing) {
            e.empty = true;
            i += 2;
            return true;
        }
        if (e.closing) return (error = "attributes in a closing tag"), false;
        const std::size_t attrStart = i;
        while (i < doc.size() && IsNameChar(doc[i])) ++i;
        const std::string name(doc.substr(attrStart, i - attrStart));
        // Attributes are name="value" with nothing around '='. There are no escapes or entities,
        // since '<', '>' and '&' in a value are refused.
        if (name.empty() || i + 1 >= doc.size() || doc[i] != '=' || doc[i + 1] != '"') {
            return (error = "a malformed attribute in <" + e.name + ">"), false;
        }
        i += 2;
        const std::size_t valueEnd = doc.find('"', i);
        if (valueEnd == std::string_view::npos) return (error = "an unclosed value"), false;
        const std::string value(doc.substr(i, valueEnd - i));
        if (value.find_first_of("<>&") != std::string::npos) {
            return (error = "markup in the value of " + name), false;
        }
        if (!e.attributes.emplace(name, value).second) {
            return (error = "attribute " + name + " twice in <" + e.name + ">"), false;
        }
        i = valueEnd + 1;
        // Only a space, '/', '>' or the end of the text may follow a value, so a line break
        // straight after a value is refused, though line breaks before an attribute are skipped.
        if (i < doc.size() && doc[i] != ' ' && doc[i] != '/' && doc[i] != '>') {
            return (error = "no space after an attribute of <" + e.name + ">"), false;
        }
    }
}

std::string CheckShape(const Element& e, SvgSummary& summary)
{
    // Each set is both required and exhaustive: an element must carry every listed attribute and
    // no other.
    static const std::map<std::string, std::set<std::string>> kAttributes = {
        {"rect", {"x", "y", "width", "height", "fill"}},
        {"ellipse", {"cx", "cy", "rx", "ry", "fill", "stroke", "stroke-width"}},
        {"path", {"d", "fill", "stroke", "stroke-width", "stroke-linecap", "stroke-linejoin"}},
    };
    const auto known = kAttributes.find(e.name);
    if (known == kAttributes.end()) return "an unexpected element <" + e.name + ">";
    if (!e.empty) return "<" + e.name + "> is not empty";
    for (const std::string& name : known->second) {
        if (e.attributes.count(name) == 0) return "<" + e.name + "> without " + name;
    }
    for (const auto& [name, value] : e.attributes) {
        if (known->second.count(name) == 0) return "<" + e.name + "> with " + name;
        double number = 0.0;
        if (name == "fill" || name == "stroke") {
            // "none" is a colour only on a path; other shapes need #rrggbb.
            if (!IsColour(value) && !(value == "none" && e.name == "path")) {
                return "colour " + value + " in <" + e.name + ">";
            }
        } else if (name == "d") {
            if (!IsPathData(value)) return "path data '" + value.substr(0, 80) + "'";
        } else if (name == "stroke-linecap" || name == "stroke-linejoin") {
            if (value != "round") return name + "=" + value;
        } else if (!IsFiniteNumber(value, &number)) {
            return name + "=\"" + value + "\" is not a finite number";
        } else if ((name == "width" || name == "height") && number <= 0.0) {
            return "a rectangle " + name + " of " + value;
        } else if ((name == "rx" || name == "ry") && number < 0.0) {
            return "a radius " + name + " of " + value;
        } else if (name == "stroke-width" && number < 1.0) {
            return "a stroke width of " + value;
        }
    }
    // An element is counted only once every attribute has passed, so a refused element adds
    // nothing.
    if (e.name == "rect") ++summary.rects;
    if (e.name == "ellipse") ++summary.ellipses;
    if (e.name == "path") {
        ++summary.paths;
        // Every path is required to carry stroke, so at finds it; "#ff0000" is ColorText's text
        // for (255, 0, 0).
        if (e.attributes.at("stroke") == "#ff0000") ++summary.curvePaths;
    }
    return "";
}

}  // namespace

std::string CheckSvg(std::string_view doc, int width, int height, SvgSummary& summary)
{
    const std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Matched byte for byte, the line end included.
    if (doc.substr(0, declaration.size()) != declaration) return "no XML declaration";
    std::size_t i = declaration.size();
    int depth = 0;
    bool rootSeen = false;
    // summary is only added to, never reset, and shapes counted before an error stay counted.
    while (i < doc.size()) {
        if (doc[i] == '\n' || doc[i] == ' ') {
            ++i;
            continue;
        }
        if (doc[i] != '<') return "text outside the tags at byte " + std::to_string(i);
        Element e;
        std::string error;
        if (!ReadTag(doc, i, e, error)) return error;
        // depth stays 0 or 1, since shapes must be self-closing. At depth 0 only one opening,
        // non-empty <svg> passes, so a second root after the first one closes fails here too.
        if (depth == 0) {
            if (rootSeen || e.closing || e.name != "svg" || e.empty) return "not one <svg> root";
            rootSeen = true;
            const std::string w = std::to_string(width), h = std::to_string(height);
            const std::map<std::string, std::string> expected = {
                {"xmlns", "http://www.w3.org/2000/svg"},
                {"version", "1.1"},
                {"width", w},
                {"height", h},
                {"viewBox", "0 0 " + w + " " + h}};
            // The match must be exact, so an extra attribute fails too; a 640 by 480 canvas needs
            // viewBox "0 0 640 480".
            if (e.attributes != expected) return "the root's attributes";
            depth = 1;
        } else if (e.closing) {
            // At depth 1 only </svg> closes, returning to depth 0.
            if (e.name != "svg") return "a closing </" + e.name + "> that nothing opened";
            depth = 0;
        } else {
            const std::string shape = CheckShape(e, summary);
            if (!shape.empty()) return shape;
        }
    }
    if (!rootSeen || depth != 0) return "the root is not closed";
    // doc is not empty here, since it begins with the declaration.
    if (doc.back() != '\n') return "no line end at the end";
    return "";
}
