// The points-series menus: the list of series (MENU_SERIES_LIST) and a series' standings with
// its event starts and reset (MENU_SERIES).
#include "race/series.h"
#include "race/series_file.h"
#include "settings/settings.h"
#include "ui/font.h"
#include "ui/menu_internal.h"
#include "ui/ui_gl.h"

#include <cstdio>

// Vertical step between items, in lines: a one-line box plus three margins, 1 + 3 × 0.125 = 1.375.
// Each box reaches one margin above and below its line, so one margin stays clear between
// neighbours.
static const float kPitch = 1 + 3 * kWidgetMargin;
// Width, in lines, of the page buttons and the series rows.
static const float kFullWidth = 41.99667f;
// Zero until the first page turn; series_list_build clamps it whenever the list shrinks.
static int g_series_page; // the list's page, kept between visits

// The highlighted item index, or 0 when no selection hook is set.
static int selected_item() {
    return g_menu_hooks.selection ? *g_menu_hooks.selection : 0;
}

// ---- Points Series (MENU_SERIES_LIST) ----

enum { SERIES_PREV = 1, SERIES_ROW0 = 2, SERIES_NEXT = 2 + LIST_ROWS };

// The item count is fixed whatever the list holds: 0 is Back, 1 is Prev, LIST_ROWS rows start at
// 2, then Next. Items with nothing to show are hidden rather than removed, so indices stay stable
// for series_list_act. The page is clamped high first, then low, so it ends at 0 even when
// list_pages gives no pages.
void series_list_build(MenuPage *p) {
    int count = (int)g_series.size(), pages = list_pages(count);
    if (g_series_page > pages - 1) g_series_page = pages - 1;
    if (g_series_page < 0) g_series_page = 0;
    p->count = 3 + LIST_ROWS;
    menu_set_item(p, 0, ITEM_BUTTON, "Back to Main Menu");
    MenuItem *prev = menu_set_item(p, SERIES_PREV, ITEM_BUTTON, "Prev Page");
    if (g_series_page == 0) menu_hide_item(prev);
    for (int k = 0; k < LIST_ROWS; k++) {
        // Row k of page P shows series P × LIST_ROWS + k; rows past the end of the list are
        // hidden.
        int i = g_series_page * LIST_ROWS + k;
        MenuItem *it = menu_set_item(p, SERIES_ROW0 + k, ITEM_BUTTON, "");
        // The label borrows the title's character buffer, so the page must be built again once
        // g_series changes.
        if (i < count)
            it->w.label = g_series[(size_t)i].title.c_str();
        else
            menu_hide_item(it);
    }
    MenuItem *next = menu_set_item(p, SERIES_NEXT, ITEM_BUTTON, "Next Page");
    // With a single page, Prev and Next are both hidden.
    if (g_series_page == pages - 1) menu_hide_item(next);
}

void series_list_draw(MenuPage *p) {
    MenuPen pen = menu_title_begin("Points Series");
    // Back is drawn 15 lines wide and left-aligned.
    menu_draw_item(p, 0, pen, 15, 0);
    // Undrawn page buttons keep their places, so the rows stay put from page to page.
    pen_move(&pen, 0.33f, -2);
    // Prev, every row and Next each take one pitch at full width, hidden ones included.
    for (int i = SERIES_PREV; i < p->count; i++) {
        menu_draw_item(p, i, pen, kFullWidth, 0);
        pen_move(&pen, 0, -kPitch);
    }
    menu_end();
}

// After a page turn the page button pressed may be gone: the nearest item that can be
// selected takes over, looking down first.
static void series_list_reselect() {
    // Rebuilding first makes the hidden flags match the page just turned to.
    MenuPage *p = &g_menu_pages[MENU_SERIES_LIST];
    series_list_build(p);
    int *sel = g_menu_hooks.selection;
    // Nothing is done without a selection, with one out of range, or when the selected item is
    // still selectable.
    if (!sel || *sel < 0 || *sel >= p->count || p->item[*sel].selectable) return;
    // When no item on either side can be selected, the selection is left as it was.
    for (int i = *sel + 1; i < p->count; i++)
        if (p->item[i].selectable) {
            *sel = i;
            return;
        }
    for (int i = *sel - 1; i >= 0; i--)
        if (p->item[i].selectable) {
            *sel = i;
            return;
        }
}

void series_list_act(int item, uint32_t code) {
    MenuPage *p = &g_menu_pages[MENU_SERIES_LIST];
    // Indices outside the page, and keys that menu_item_key does not treat as activating the item,
    // are ignored.
    if (item < 0 || item >= p->count || !menu_item_key(&p->item[item], code)) return;
    int count = (int)g_series.size(), pages = list_pages(count);
    if (item == 0) {
        menu_open(MENU_MAIN);
    } else if (item == SERIES_PREV) {
        // Both turns clamp, so Prev on page 0 or Next on the last page leaves the page unchanged.
        g_series_page = g_series_page > 0 ? g_series_page - 1 : 0;
        series_list_reselect();
    } else if (item == SERIES_NEXT) {
        g_series_page = g_series_page < pages - 1 ? g_series_page + 1 : pages - 1;
        series_list_reselect();
    } else if (item >= SERIES_ROW0 && item < SERIES_NEXT) {
        int i = g_series_page * LIST_ROWS + (item - SERIES_ROW0);
        // A row past the end of the list maps to no series and does nothing.
        if (i < 0 || i >= count) return;
        // The index is stored before the standings menu opens, because series_build and
        // series_draw read it through selected_series.
        g_selected_series = i;
        menu_open(MENU_SERIES);
    }
}

// ---- series standings (MENU_SERIES) ----

enum { STANDINGS_BACK, STANDINGS_ENTER, STANDINGS_PRACTICE, STANDINGS_RESET };

// Null when the stored index is negative or no longer inside g_series.
static Series *selected_series() {
    int s = g_selected_series;
    return s >= 0 && s < (int)g_series.size() ? &g_series[(size_t)s] : nullptr;
}

void series_build(MenuPage *p) {
    // Four fixed buttons whose indices match the STANDINGS enum.
    p->count = 4;
    menu_set_item(p, STANDINGS_BACK, ITEM_BUTTON, "Back to Points Series List");
    menu_set_item(p, STANDINGS_ENTER, ITEM_BUTTON, "Enter Next Event");
    menu_set_item(p, STANDINGS_PRACTICE, ITEM_BUTTON, "Practice Next Event");
    menu_set_item(p, STANDINGS_RESET, ITEM_BUTTON, "Reset Points");
}

// One row of the table at line y (2/3-size units): number, total and the block's cells.
static void standings_row(const Series &s, const std::vector<SeriesRound> &rounds, int first,
                          int last, int participant, int total, float y, int shaded) {
    // The band spans the table's full 57-unit width and is one line high.
    if (shaded) fill_rect(WidgetColour{1, 1, 1, 0.25f}, 0, y, 57, y + 1);
    text_origin(0, y, 1);
    char text[64];
    // Participants below rider_count show their plate number. Any later participant shows the text
    // of the "number" setting, tinted, or nothing when that setting is missing or is not text.
    if (participant < s.rider_count) {
        snprintf(text, sizeof text, "%d", s.plates[(size_t)participant]);
        text_draw_centered_shadowed(1, 1, 1, 1, 0, 3, text);
    } else {
        const SettingRecord *r =
            g_menu_hooks.find_setting ? g_menu_hooks.find_setting("number") : nullptr;
        const char *number = r && r->kind == SETTING_TEXT ? (const char *)r->value : "";
        text_draw_centered_shadowed(0.75f, 0.75f, 1, 1, 0, 3, number);
    }
    snprintf(text, sizeof text, "%d", total);
    text_draw_centered_shadowed(1, 1, 1, 1, 3, 6, text);
    // Round j sits in a six-unit column after the No. and Total columns, at x = 6 + 6 × (j −
    // first). The third round of a block therefore fills 18 to 24.
    for (int j = first; j < last; j++) {
        series_round_cell(s, rounds[(size_t)j], participant, text, (int)sizeof text);
        float x = 6 + 6.0f * (float)(j - first);
        text_draw_centered_shadowed(1, 1, 1, 1, x, x + 6, text);
    }
}

// The table in blocks of eight rounds, from line y down, at 2/3 size.
static void standings_table(const Series &s) {
    // order lists parts participants in standing order; totals is indexed by participant, not by
    // place.
    std::vector<SeriesRound> rounds = series_rounds(s);
    int order[SERIES_SLOTS], totals[SERIES_SLOTS];
    int parts = series_standings_order(s, order);
    series_championship_points(s, totals);
    // The matrix is changed only when GL is loaded. The table starts one pitch below the pen and
    // is drawn at 2/3 scale, so its units are 2/3 of a menu line.
    int drawing = gl.loaded;
    if (drawing) {
        gl.PushMatrix();
        gl.Translatef(0, -kPitch, 0);
        gl.Scalef(2.0f / 3, 2.0f / 3, 1);
    }
    float y = 0;
    // Rounds are split into blocks of SERIES_ROUND_BLOCK, and the last block is cut short. With
    // blocks of 8, 11 rounds give columns 0–7, then 8–10. Each block repeats the header and every
    // participant.
    for (int first = 0; first < (int)rounds.size(); first += SERIES_ROUND_BLOCK) {
        int last = first + SERIES_ROUND_BLOCK;
        if (last > (int)rounds.size()) last = (int)rounds.size();
        fill_rect(WidgetColour{0, 0, 0, 0.5f}, 0, y, 57, y + 1);
        text_origin(0, y, 1);
        text_draw_centered_shadowed(1, 1, 1, 1, 0, 3, "No.");
        text_draw_centered_shadowed(1, 1, 1, 1, 3, 6, "Total");
        for (int j = first; j < last; j++) {
            char head[32];
            snprintf(head, sizeof head, "Rd %d", j + 1);
            float x = 6 + 6.0f * (float)(j - first);
            text_draw_centered_shadowed(1, 1, 1, 1, x, x + 6, head);
        }
        // Each row sits one line below the last. Odd places are shaded, so the shading alternates
        // starting after the leader.
        for (int k = 0; k < parts; k++) {
            y -= 1;
            standings_row(s, rounds, first, last, order[k], totals[order[k]], y, k % 2 == 1);
        }
        // An extra half line separates the blocks.
        y -= 1.5f;
    }
    // The text origin is set back to 0,0 so that text drawn after the table does not start at its
    // last line.
    text_origin(0, 0, 1);
    if (drawing) gl.PopMatrix();
}

void series_draw(MenuPage *p) {
    const Series *s = selected_series();
    int sel = selected_item();
    // Without a valid series the title is empty and only the buttons are drawn.
    MenuPen pen = menu_title_begin(s ? s->title.c_str() : "");
    for (int i = 0; i < p->count; i++) {
        // Enter Next Event is drawn as the green button; the others are 15 lines wide.
        if (i == STANDINGS_ENTER)
            menu_green_button_draw(&p->item[i], sel == i, pen);
        else
            menu_draw_item(p, i, pen, 15, 0);
        pen_move(&pen, 0, -kPitch);
    }
    if (s) {
        pen_move(&pen, 2.333334f, -2);
        fill_rect(WidgetColour{0, 0, 0, 0.5f}, 0, 0, 38, 1);
        // completed counts finished events, so it also indexes the next one. When it runs past the
        // list, the final standings heading shows instead.
        int done = s->completed, events = (int)s->events.size();
        char text[1024];
        // Titles are cut to 900 characters so the heading with its fixed words always fits the
        // 1024-byte buffer.
        if (done >= 0 && done < events)
            snprintf(text, sizeof text, "Next Event: %.900s",
                     s->events[(size_t)done].title.c_str());
        else
            snprintf(text, sizeof text, "%.900s Final Standings", s->title.c_str());
        text_draw_centered_shadowed(1, 1, 1, 1, 0, 38, text);
        standings_table(*s);
    }
    menu_end();
}

// Starts the selected series' next event; the menu stays open, with a message for a
// refusal, when no race starts.
static void series_start(int enter) {
    // The selection is saved before the menu closes and put back after it reopens, so the pressed
    // button stays highlighted after a refusal.
    int *sel = g_menu_hooks.selection, at = sel ? *sel : 0;
    char why[256];
    // The menu is closed before the start, so a race that does begin runs with no menu open.
    menu_open(MENU_NONE);
    // A nonzero result means a race started, and the menu stays closed.
    if (start_next_event(g_selected_series, enter, why, (int)sizeof why)) return;
    menu_open(MENU_SERIES);
    if (sel) *sel = at;
    // A refusal reason is posted only when it is non-empty and a message hook exists.
    if (why[0] && g_menu_hooks.post_message) g_menu_hooks.post_message(why);
}

void series_act(int item, uint32_t code) {
    MenuPage *p = &g_menu_pages[MENU_SERIES];
    if (item < 0 || item >= p->count || !menu_item_key(&p->item[item], code)) return;
    if (item == STANDINGS_BACK) {
        menu_open(MENU_SERIES_LIST);
        return;
    }
    // Every button but Back does nothing without a valid selected series.
    Series *s = selected_series();
    if (!s) return;
    if (item == STANDINGS_ENTER) {
        // One event of a series runs for points at a time: the running one is recorded first.
        if (g_selected_series != g_active_series) series_start(1);
    } else if (item == STANDINGS_PRACTICE) {
        // Practice starts the next event whether or not another series is the active one.
        series_start(0);
    } else if (item == STANDINGS_RESET) {
        // The file is rewritten empty, so the old standings do not return at the next start.
        reset_series_points(g_selected_series);
    }
}
