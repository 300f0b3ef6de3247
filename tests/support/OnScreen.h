// What the frame presented last showed, read from Dear ImGui's own output after it renders: each
// run of text with its place and colour, rebuilt from the glyph quads of the draw data, and where
// each table's columns begin; and the sample list's rows found by what they read. Tests and the
// benchmark find things on screen this way, so the screen records nothing for them.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace minaura::test {

// One line of one text item as drawn, its inner spaces included.
struct TextRun {
    std::string text;
    ImVec2 min; // the line's box: from where the pen started to where it ended, one font size high
    ImVec2 max;
    ImU32 colour = 0; // the vertex colour of its glyphs

    ImVec2 Centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
    float Height() const { return max.y - min.y; }
    // Whether `other` stands on the same line: its middle lies within this run's height.
    bool SameLine(const TextRun& other) const
    {
        const float middle = other.Centre().y;
        return middle >= min.y && middle <= max.y;
    }
};

// A table as laid out in that frame.
struct TableShown {
    std::string window; // its scrolling window's name, "Parent/label_XXXXXXXX"; empty without one
    ImRect rect;        // the whole table, headers included
    std::vector<float> columnStarts; // where each column's content begins, left to right
};

class OnScreen {
public:
    // Watches the current context: after every ImGui::Render() it holds that frame's text.
    OnScreen();
    ~OnScreen();
    OnScreen(const OnScreen&) = delete;
    OnScreen& operator=(const OnScreen&) = delete;

    // In reading order: top to bottom, then left to right.
    const std::vector<TextRun>& Runs() const { return runs; }

    std::vector<TextRun> All(std::string_view text) const;
    // The first run in reading order that reads exactly `text`.
    std::optional<TextRun> Find(std::string_view text) const;
    // Every run on the line of `run`, itself included, left to right.
    std::vector<TextRun> OnLineOf(const TextRun& run) const;
    // The table whose scrolling window BeginTable made from `label`.
    std::optional<TableShown> Table(std::string_view label) const;

private:
    struct Glyph {
        unsigned int codepoint = 0;
        const ImFontBaked* baked = nullptr;
        const ImFontGlyph* glyph = nullptr;
        float space = 0.0f; // the advance of a blank in the same font and size
    };
    // The run being rebuilt.
    struct Open {
        bool active = false;
        TextRun run;
        const ImFontBaked* baked = nullptr;
        float space = 0.0f;
        float pen = 0.0f; // where the next glyph's pen would start
    };
    // Spaces inside one text item; a larger gap starts another run.
    static constexpr int mostSpaces = 4;
    // Pen positions are sums of glyph advances: runs of one item agree far closer than this.
    static constexpr float tolerance = 0.01f;

    static uint64_t Key(float u, float v);

    void Read(ImGuiContext& g);

    // The glyph drawn by a quad from top left `a` to bottom right `c`, when its corners are a
    // glyph's whole place in the atlas.
    const Glyph* Lookup(const ImDrawVert& a, const ImDrawVert& c) const;

    void Add(Open& open, const Glyph& found, const ImDrawVert& a, const ImDrawVert& c);

    void Close(Open& open);

    ImGuiContext* context = nullptr;
    ImGuiID hookId = 0;
    std::unordered_map<uint64_t, Glyph> glyphs;
    std::vector<TextRun> runs;
    std::vector<TableShown> tables;
};

// The sample list as a frame showed it, found in its table "##samples": the header row, the
// materials' rows and the samples' rows, each by the text it reads.
class ListShown {
public:
    struct SampleRow {
        TextRun value;        // the value in the first column
        TextRun deleteButton; // its "X"
    };

    explicit ListShown(const OnScreen& screen);

    // Drawn in that frame, headers and all.
    bool Drawn() const { return !header.empty(); }
    const std::vector<float>& ColumnStarts() const { return table.columnStarts; }
    // The whole table, headers included.
    const ImRect& Rect() const { return table.rect; }
    // The header row's texts, left to right.
    const std::vector<TextRun>& Header() const { return header; }

    // The names of the materials' rows, top to bottom: text in the first column at the size of the
    // header's, with no delete button on its line.
    std::vector<TextRun> Materials() const;
    // The row showing `name`, whole or, when the column is too narrow for it, cut.
    std::optional<TextRun> Material(std::string_view name) const;
    // Whether `text` shows `name`: whole, or a start of it followed by "..." (blanks before the
    // "..." left out).
    static bool Shows(std::string_view text, std::string_view name);
    std::vector<std::string> MaterialNames() const;

    // The samples' rows, top to bottom: a delete button and the value on its line.
    std::vector<SampleRow> Samples() const;
    // The first sample row whose value reads `value`.
    std::optional<SampleRow> Sample(std::string_view value) const;

private:
    bool Inside(const TextRun& run) const { return table.rect.Contains(run.Centre()); }
    // The runs under the header row, inside the table.
    std::vector<TextRun> Rows() const;
    bool DeleteButtonBeside(const TextRun& run) const;

    const OnScreen& screen;
    TableShown table;
    std::vector<TextRun> header;
};

} // namespace minaura::test
