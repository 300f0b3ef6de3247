// The text of a frame rebuilt from Dear ImGui's draw data, and the sample list found in it,
// compiled once for every test and the benchmark.
#include "support/OnScreen.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace minaura::test {

// Rebuilds the text of each rendered frame from Dear ImGui's vertices, through a hook that runs at
// the end of `ImGui::Render()` and finds this object by the pointer stored in it. `Read` indexes
// the baked glyphs by atlas place, matches quads against them, and lets `Add` and `Close` join
// neighbouring glyphs into runs, which it then sorts and stores beside the active tables.
// `ListShown` searches those results for the sample list. It copies the table and header when
// built but reads rows from the live `OnScreen`, so build a new one for each frame examined.
OnScreen::OnScreen() : context(ImGui::GetCurrentContext())
{
    if (!context)
        return;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_RenderPost;
    hook.Callback = [](ImGuiContext* ctx, ImGuiContextHook* self) {
        static_cast<OnScreen*>(self->UserData)->Read(*ctx);
    };
    // The callback is a plain function pointer and can't capture, so the object travels in
    // `UserData`. `AddContextHook` copies the hook, which is why a local one is enough.
    hook.UserData = this;
    hookId = ImGui::AddContextHook(context, &hook);
}

OnScreen::~OnScreen()
{
    // The context may be gone already, and with it the hook.
    if (context && ImGui::GetCurrentContext() == context)
        ImGui::RemoveContextHook(context, hookId);
}

std::vector<TextRun> OnScreen::All(std::string_view text) const
{
    // Runs are copied out, so a result outlives the next frame, when `Read` clears the stored
    // ones.
    std::vector<TextRun> found;
    for (const TextRun& run : runs)
        if (run.text == text)
            found.push_back(run);
    return found;
}

std::optional<TextRun> OnScreen::Find(std::string_view text) const
{
    for (const TextRun& run : runs)
        if (run.text == text)
            return run;
    return std::nullopt;
}

std::vector<TextRun> OnScreen::OnLineOf(const TextRun& run) const
{
    std::vector<TextRun> line;
    // The test is made from `run`'s side and isn't symmetric: a tall run takes in small text
    // beside it, while the small one may not take in the tall one.
    for (const TextRun& other : runs)
        if (run.SameLine(other))
            line.push_back(other);
    std::sort(line.begin(), line.end(), [](const TextRun& a, const TextRun& b) { return a.min.x < b.min.x; });
    return line;
}

std::optional<TableShown> OnScreen::Table(std::string_view label) const
{
    // The slash and underscore enclose the label as in "Parent/##samples_1A2B3C4D", so a longer
    // label that merely begins alike doesn't match. A table without a scrolling window has an
    // empty name and is not found.
    const std::string part = "/" + std::string(label) + "_";
    for (const TableShown& table : tables)
        if (table.window.find(part) != std::string::npos)
            return table;
    return std::nullopt;
}

uint64_t OnScreen::Key(float u, float v)
{
    // Joins the exact bits of both floats: 0.5 and 0.25 give 0x3F0000003E800000. No tolerance is
    // needed, since a whole glyph's vertices carry the same coordinates as its atlas entry.
    return (uint64_t(std::bit_cast<uint32_t>(u)) << 32) | std::bit_cast<uint32_t>(v);
}

void OnScreen::Read(ImGuiContext& g)
{
    // Cleared before the early return, so a frame that can't be read shows nothing instead of the
    // previous frame's text.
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
        // A blank draws no quad, so its width has to be known beforehand to recognise gaps; the
        // fallback advance serves when no space glyph has been baked.
        float space = baked.FallbackAdvanceX;
        for (const ImFontGlyph& glyph : baked.Glyphs)
            if (glyph.Codepoint == ' ')
                space = glyph.AdvanceX;
        // The index holds pointers into this array, which can move as more glyphs are baked, so it
        // is rebuilt for each frame.
        for (const ImFontGlyph& glyph : baked.Glyphs)
            if (glyph.Visible)
                glyphs[Key(glyph.U0, glyph.V0)] = Glyph{glyph.Codepoint, &baked, &glyph, space};
    }

    for (const ImDrawList* list : data->CmdLists) {
        Open open;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // Coordinates in another texture could equal a glyph's by chance, so only commands
            // drawing from the font atlas are matched.
            if (cmd.UserCallback || !atlas->TexList.contains(cmd.TexRef._TexData)) {
                Close(open);
                continue;
            }
            // Indices count from the command's own vertex offset, so both offsets must be applied.
            const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
            // Triangles come in threes whatever they draw; a glyph is two of them over four
            // vertices, in the order the font writes them.
            for (unsigned int i = 0; i + 3 <= cmd.ElemCount;) {
                const Glyph* found = nullptr;
                if (i + 6 <= cmd.ElemCount) {
                    const unsigned int a = idx[i];
                    const auto at = [&](unsigned int k) { return static_cast<unsigned int>(idx[i + k]); };
                    // The order is a, a+1, a+2, a, a+2, a+3, for example 8, 9, 10, 8, 10, 11.
                    // Filled rectangles can share it, so `Lookup` still has to confirm the texture
                    // coordinates.
                    if (at(1) == a + 1 && at(2) == a + 2 && at(3) == a && at(4) == a + 2 && at(5) == a + 3)
                        found = Lookup(vtx[a], vtx[a + 2]);
                    if (found) {
                        Add(open, *found, vtx[a], vtx[a + 2]);
                        i += 6;
                        continue;
                    }
                }
                // Anything else drawn ends the run. Stepping by a single triangle keeps a glyph
                // that follows an odd number of them findable.
                Close(open);
                i += 3;
            }
        }
        Close(open);
    }
    // Draw order isn't reading order, and `Find` and the header search rely on the latter.
    std::stable_sort(runs.begin(), runs.end(), [](const TextRun& a, const TextRun& b) {
        return a.min.y != b.min.y ? a.min.y < b.min.y : a.min.x < b.min.x;
    });

    for (int n = 0; n < g.Tables.GetMapSize(); ++n) {
        const ImGuiTable* table = g.Tables.TryGetMapData(n);
        // The pool keeps tables from earlier frames, so only those active in this one count.
        if (!table || table->LastFrameActive != g.FrameCount)
            continue;
        TableShown shown;
        // A table that doesn't scroll uses its outer window as the inner one, and its name stays
        // empty.
        if (table->InnerWindow && table->InnerWindow != table->OuterWindow)
            shown.window = table->InnerWindow->Name;
        shown.rect = table->OuterRect;
        for (int c = 0; c < table->ColumnsCount; ++c)
            shown.columnStarts.push_back(table->Columns[c].WorkMinX);
        tables.push_back(std::move(shown));
    }
}

const OnScreen::Glyph* OnScreen::Lookup(const ImDrawVert& a, const ImDrawVert& c) const
{
    const auto found = glyphs.find(Key(a.uv.x, a.uv.y));
    // The bottom right must match as well, so a glyph clipped on that side is not taken for a
    // whole one.
    if (found == glyphs.end() || found->second.glyph->U1 != c.uv.x || found->second.glyph->V1 != c.uv.y)
        return nullptr;
    return &found->second;
}

void OnScreen::Add(Open& open, const Glyph& found, const ImDrawVert& a, const ImDrawVert& c)
{
    const ImFontGlyph& glyph = *found.glyph;
    // Drawn width over baked width: a glyph baked 8 wide and drawn 4 wide gives 0.5. A glyph
    // without width counts as unscaled.
    const float scale = glyph.X1 > glyph.X0 ? (c.pos.x - a.pos.x) / (glyph.X1 - glyph.X0) : 1.0f;
    // Takes off the glyph's own offset to get back to the pen: drawn at 102 with X0 of 1 and scale
    // 2, the pen stood at 100.
    const float penX = a.pos.x - glyph.X0 * scale;
    const float penY = a.pos.y - glyph.Y0 * scale;
    int blanks = -1;
    if (open.active && open.baked == found.baked && open.run.colour == a.col && std::fabs(open.run.min.y - penY) < tolerance) {
        const float gap = penX - open.pen;
        const float step = open.space * scale;
        const float n = step > 0.0f ? std::round(gap / step) : 0.0f;
        // The gap must be a whole number of blanks. With a step of 4, a gap of 8 is two blanks; a
        // gap of 10 rounds to three, misses by 2 and starts a new run.
        if (n >= 0.0f && n <= float(mostSpaces) && std::fabs(gap - n * step) < tolerance)
            blanks = int(n);
    }
    if (blanks < 0) {
        Close(open);
        open = Open{true, TextRun{{}, ImVec2(penX, penY), ImVec2(penX, penY + found.baked->Size * scale), a.col},
            found.baked, found.space, penX};
        blanks = 0;
    }
    // Four bytes at most for one character, and the terminator.
    char utf8[5] = {};
    const int length = ImTextCharToUtf8(utf8, found.codepoint);
    open.run.text.append(size_t(blanks), ' ').append(utf8, size_t(length));
    open.pen = penX + glyph.AdvanceX * scale;
    // The box ends at the pen's advance, not at the edge of the last glyph's ink.
    open.run.max.x = open.pen;
}

void OnScreen::Close(Open& open)
{
    // With no run open this only resets, so it can be called at any break.
    if (open.active)
        runs.push_back(std::move(open.run));
    open = Open{};
}

ListShown::ListShown(const OnScreen& screen) : screen(screen)
{
    const std::optional<TableShown> found = screen.Table("##samples");
    // Later methods index column starts up to 4 unchecked. Returning here leaves the header empty,
    // and `Rows` then gives nothing.
    if (!found || found->columnStarts.size() < 5)
        return;
    table = *found;
    // Runs are in reading order, so the first one inside the table stands on its top line, the
    // header.
    for (const TextRun& run : screen.Runs())
        if (Inside(run)) {
            header = screen.OnLineOf(run);
            break;
        }
}

std::vector<TextRun> ListShown::Materials() const
{
    std::vector<TextRun> found;
    // `Rows` is empty without a header, so `header.front()` is not reached in that case.
    for (const TextRun& run : Rows())
        if (run.min.x < table.columnStarts[1] && std::fabs(run.Height() - header.front().Height()) < 0.5f &&
            !DeleteButtonBeside(run))
            found.push_back(run);
    return found;
}

std::optional<TextRun> ListShown::Material(std::string_view name) const
{
    const std::vector<TextRun> rows = Materials();
    // Whole names are tried over all rows first, so a cut name higher up can't win over an exact
    // one.
    for (const TextRun& run : rows)
        if (run.text == name)
            return run;
    for (const TextRun& run : rows)
        if (Shows(run.text, name))
            return run;
    return std::nullopt;
}

bool ListShown::Shows(std::string_view text, std::string_view name)
{
    if (text == name)
        return true;
    constexpr std::string_view ellipsis = "...";
    if (!text.ends_with(ellipsis))
        return false;
    const std::string_view start = text.substr(0, text.size() - ellipsis.size());
    // The name must be longer than the part shown: "Iron o..." shows "Iron ore", but "Gold..."
    // doesn't show "Gold".
    return name.size() > start.size() && name.starts_with(start);
}

std::vector<std::string> ListShown::MaterialNames() const
{
    std::vector<std::string> names;
    for (const TextRun& run : Materials())
        names.push_back(run.text);
    return names;
}

namespace {

// A sample's value as its row shows it; an opened material's name field, beside its own "X", is not.
bool IsWholeNumber(std::string_view text)
{
    // One leading minus is allowed: "-12" passes, while "-", an empty text and "12.5" don't.
    if (text.starts_with('-'))
        text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::vector<ListShown::SampleRow> ListShown::Samples() const
{
    std::vector<SampleRow> found;
    // Starts from the delete buttons and takes the leftmost whole number in the first column, at
    // most one row per button. `OnLineOf` covers the whole screen, hence the `Inside` check.
    for (const TextRun& button : Rows())
        if (button.text == "X" && button.min.x >= table.columnStarts[4])
            for (const TextRun& run : screen.OnLineOf(button))
                if (run.min.x < table.columnStarts[1] && Inside(run) && IsWholeNumber(run.text)) {
                    found.push_back(SampleRow{run, button});
                    break;
                }
    return found;
}

std::optional<ListShown::SampleRow> ListShown::Sample(std::string_view value) const
{
    for (const SampleRow& row : Samples())
        if (row.value.text == value)
            return row;
    return std::nullopt;
}

std::vector<TextRun> ListShown::Rows() const
{
    std::vector<TextRun> rows;
    if (header.empty())
        return rows;
    for (const TextRun& run : screen.Runs())
        if (Inside(run) && run.Centre().y > header.front().max.y)
            rows.push_back(run);
    return rows;
}

bool ListShown::DeleteButtonBeside(const TextRun& run) const
{
    for (const TextRun& other : screen.OnLineOf(run))
        if (other.text == "X" && other.min.x >= table.columnStarts[4])
            return true;
    return false;
}

} // namespace minaura::test
