/*
 * Keeps one shared report, created zeroed on the first call.
 */
#include "state/song_report.h"

Song_Report& last_song_report() {
    static Song_Report report;
    return report;
}
