// What the frame presented last showed, read from Dear ImGui's own output after it renders: each
// run of text with its place and colour, rebuilt from the glyph quads of the draw data, and where
// each table's columns begin; and the sample list's rows found by what they read. Tests and the
// benchmark find things on screen this way, so the screen records nothing for them.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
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
    OnScreen() : context(ImGui::GetCurrentContext())
    {
        if (!context)
            return;
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_RenderPost;
        hook.Callback = [](ImGuiContext* ctx, ImGuiContextHook* self) {
            static_cast<OnScreen*>(self->UserData)->Read(*ctx);
        };
        hook.UserData = this;
        hookId = ImGui::AddContextHook(context, &hook);
    }
    ~OnScreen()
    {
        // The context may be gone already, and with it the hook.
        if (context && ImGui::GetCurrentContext() == context)
            ImGui::RemoveContextHook(context, hookId);
    }
    OnScreen(const OnScreen&) = delete;
    OnScreen& operator=(const OnScreen&) = delete;

    // In reading order: top to bottom, then left to right.
    const std::vector<TextRun>& Runs() const { return runs; }

    std::vector<TextRun> All(std::string_view text) const
    {
        std::vector<TextRun> found;
        for (const TextRun& run : runs)
            if (run.text == text)
                found.push_back(run);
        return found;
    }
    // The first run in reading order that reads exactly `text`.
    std::optional<TextRun> Find(std::string_view text) const
    {
        for (const TextRun& run : runs)
            if (run.text == text)
                return run;
        return std::nullopt;
    }
    // Every run on the line of `run`, itself included, left to right.
    std::vector<TextRun> OnLineOf(const TextRun& run) const
    {
        std::vector<TextRun> line;
        for (const TextRun& other : runs)
            if (run.SameLine(other))
                line.push_back(other);
        std::sort(line.begin(), line.end(), [](const TextRun& a, const TextRun& b) { return a.min.x < b.min.x; });
        return line;
    }
    // The table whose scrolling window BeginTable made from `label`.
    std::optional<TableShown> Table(std::string_view label) const
    {
        const std::string part = "/" + std::string(label) + "_";
        for (const TableShown& table : tables)
            if (table.window.find(part) != std::string::npos)
                return table;
        return std::nullopt;
    }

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

    static uint64_t Key(float u, float v)
    {
        return (uint64_t(std::bit_cast<uint32_t>(u)) << 32) | std::bit_cast<uint32_t>(v);
    }

    void Read(ImGuiContext& g)
    {
        runs.clear();
        tables.clear();
        const ImFontAtlas* atlas = g.IO.Fonts;
        const ImDrawData* data = ImGui::GetDrawData();
        if (!atlas || !atlas->Builder || !data)
            return;

        // Every glyph baked so far, by the top left of its place in the atlas.
        glyphs.clear();
        const auto& pool = atlas->Builder->BakedPool;
        for (int b = 0; b < pool.Size; ++b) {
            const ImFontBaked& baked = pool[b];
            if (baked.WantDestroy)
                continue;
            float space = baked.FallbackAdvanceX;
            for (const ImFontGlyph& glyph : baked.Glyphs)
                if (glyph.Codepoint == ' ')
                    space = glyph.AdvanceX;
            for (const ImFontGlyph& glyph : baked.Glyphs)
                if (glyph.Visible)
                    glyphs[Key(glyph.U0, glyph.V0)] = Glyph{glyph.Codepoint, &baked, &glyph, space};
        }

        for (const ImDrawList* list : data->CmdLists) {
            Open open;
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback || !atlas->TexList.contains(cmd.TexRef._TexData)) {
                    Close(open);
                    continue;
                }
                const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
                const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
                // Triangles come in threes whatever they draw; a glyph is two of them over four
                // vertices, in the order the font writes them.
                for (unsigned int i = 0; i + 3 <= cmd.ElemCount;) {
                    const Glyph* found = nullptr;
                    if (i + 6 <= cmd.ElemCount) {
                        const unsigned int a = idx[i];
                        const auto at = [&](unsigned int k) { return static_cast<unsigned int>(idx[i + k]); };
                        if (at(1) == a + 1 && at(2) == a + 2 && at(3) == a && at(4) == a + 2 && at(5) == a + 3)
                            found = Lookup(vtx[a], vtx[a + 2]);
                        if (found) {
                            Add(open, *found, vtx[a], vtx[a + 2]);
                            i += 6;
                            continue;
                        }
                    }
                    Close(open);
                    i += 3;
                }
            }
            Close(open);
        }
        std::stable_sort(runs.begin(), runs.end(), [](const TextRun& a, const TextRun& b) {
            return a.min.y != b.min.y ? a.min.y < b.min.y : a.min.x < b.min.x;
        });

        for (int n = 0; n < g.Tables.GetMapSize(); ++n) {
            const ImGuiTable* table = g.Tables.TryGetMapData(n);
            if (!table || table->LastFrameActive != g.FrameCount)
                continue;
            TableShown shown;
            if (table->InnerWindow && table->InnerWindow != table->OuterWindow)
                shown.window = table->InnerWindow->Name;
            shown.rect = table->OuterRect;
            for (int c = 0; c < table->ColumnsCount; ++c)
                shown.columnStarts.push_back(table->Columns[c].WorkMinX);
            tables.push_back(std::move(shown));
        }
    }

    // The glyph drawn by a quad from top left `a` to bottom right `c`, when its corners are a
    // glyph's whole place in the atlas.
    const Glyph* Lookup(const ImDrawVert& a, const ImDrawVert& c) const
    {
        const auto found = glyphs.find(Key(a.uv.x, a.uv.y));
        if (found == glyphs.end() || found->second.glyph->U1 != c.uv.x || found->second.glyph->V1 != c.uv.y)
            return nullptr;
        return &found->second;
    }

    void Add(Open& open, const Glyph& found, const ImDrawVert& a, const ImDrawVert& c)
    {
        const ImFontGlyph& glyph = *found.glyph;
        const float scale = glyph.X1 > glyph.X0 ? (c.pos.x - a.pos.x) / (glyph.X1 - glyph.X0) : 1.0f;
        const float penX = a.pos.x - glyph.X0 * scale;
        const float penY = a.pos.y - glyph.Y0 * scale;
        int blanks = -1;
        if (open.active && open.baked == found.baked && open.run.colour == a.col && std::fabs(open.run.min.y - penY) < tolerance) {
            const float gap = penX - open.pen;
            const float step = open.space * scale;
            const float n = step > 0.0f ? std::round(gap / step) : 0.0f;
            if (n >= 0.0f && n <= float(mostSpaces) && std::fabs(gap - n * step) < tolerance)
                blanks = int(n);
        }
        if (blanks < 0) {
            Close(open);
            open = Open{true, TextRun{{}, ImVec2(penX, penY), ImVec2(penX, penY + found.baked->Size * scale), a.col},
                found.baked, found.space, penX};
            blanks = 0;
        }
        char utf8[5] = {};
        const int length = ImTextCharToUtf8(utf8, found.codepoint);
        open.run.text.append(size_t(blanks), ' ').append(utf8, size_t(length));
        open.pen = penX + glyph.AdvanceX * scale;
        open.run.max.x = open.pen;
    }

    void Close(Open& open)
    {
        if (open.active)
            runs.push_back(std::move(open.run));
        open = Open{};
    }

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

    explicit ListShown(const OnScreen& screen) : screen(screen)
    {
        const std::optional<TableShown> found = screen.Table("##samples");
        if (!found || found->columnStarts.size() < 5)
            return;
        table = *found;
        for (const TextRun& run : screen.Runs())
            if (Inside(run)) {
                header = screen.OnLineOf(run);
                break;
            }
    }

    // Drawn in that frame, headers and all.
    bool Drawn() const { return !header.empty(); }
    const std::vector<float>& ColumnStarts() const { return table.columnStarts; }
    // The whole table, headers included.
    const ImRect& Rect() const { return table.rect; }
    // The header row's texts, left to right.
    const std::vector<TextRun>& Header() const { return header; }

    // The names of the materials' rows, top to bottom: text in the first column at the size of the
    // header's, with no delete button on its line.
    std::vector<TextRun> Materials() const
    {
        std::vector<TextRun> found;
        for (const TextRun& run : Rows())
            if (run.min.x < table.columnStarts[1] && std::fabs(run.Height() - header.front().Height()) < 0.5f &&
                !DeleteButtonBeside(run))
                found.push_back(run);
        return found;
    }
    // The row showing `name`, whole or, when the column is too narrow for it, cut.
    std::optional<TextRun> Material(std::string_view name) const
    {
        const std::vector<TextRun> rows = Materials();
        for (const TextRun& run : rows)
            if (run.text == name)
                return run;
        for (const TextRun& run : rows)
            if (Shows(run.text, name))
                return run;
        return std::nullopt;
    }
    // Whether `text` shows `name`: whole, or a start of it followed by "..." (blanks before the
    // "..." left out).
    static bool Shows(std::string_view text, std::string_view name)
    {
        if (text == name)
            return true;
        constexpr std::string_view ellipsis = "...";
        if (!text.ends_with(ellipsis))
            return false;
        const std::string_view start = text.substr(0, text.size() - ellipsis.size());
        return name.size() > start.size() && name.starts_with(start);
    }
    std::vector<std::string> MaterialNames() const
    {
        std::vector<std::string> names;
        for (const TextRun& run : Materials())
            names.push_back(run.text);
        return names;
    }

    // The samples' rows, top to bottom: a delete button and the value on its line.
    std::vector<SampleRow> Samples() const
    {
        std::vector<SampleRow> found;
        for (const TextRun& button : Rows())
            if (button.text == "X" && button.min.x >= table.columnStarts[4])
                for (const TextRun& run : screen.OnLineOf(button))
                    if (run.min.x < table.columnStarts[1] && Inside(run)) {
                        found.push_back(SampleRow{run, button});
                        break;
                    }
        return found;
    }
    // The first sample row whose value reads `value`.
    std::optional<SampleRow> Sample(std::string_view value) const
    {
        for (const SampleRow& row : Samples())
            if (row.value.text == value)
                return row;
        return std::nullopt;
    }

private:
    bool Inside(const TextRun& run) const { return table.rect.Contains(run.Centre()); }
    // The runs under the header row, inside the table.
    std::vector<TextRun> Rows() const
    {
        std::vector<TextRun> rows;
        if (header.empty())
            return rows;
        for (const TextRun& run : screen.Runs())
            if (Inside(run) && run.Centre().y > header.front().max.y)
                rows.push_back(run);
        return rows;
    }
    bool DeleteButtonBeside(const TextRun& run) const
    {
        for (const TextRun& other : screen.OnLineOf(run))
            if (other.text == "X" && other.min.x >= table.columnStarts[4])
                return true;
        return false;
    }

    const OnScreen& screen;
    TableShown table;
    std::vector<TextRun> header;
};

} // namespace minaura::test
