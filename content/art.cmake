# Game pictures. tools/art/make_svgs.py draws every sprite as SVG into the
# build tree; rsvg-convert rasterises each to ${LB_CONTENT_DIR}/art/<name>.png.
# Only SVGs whose text changed are rewritten, so an edit re-renders just the
# sprites it touches.
#
# Sprites and their pixel sizes:
#   arrow_left/down/up/right                 160x160  light, tinted per lane
#   receptor_<lane>_idle/press/click         160x160  lane = left/down/up/right
#   receptor_safe_<lane>_idle/press/click    160x160  the same in the colour-blind-safe lane colours
#   hold_bar                                  60x500   tiles vertically
#   hold_bar_end                              60x80    rounded far end of a hold
#   lane_highlight                           200x1024  white glow, tinted
#   lane_bg                                  180x1024  dark translucent strip
#   target_line                             1000x48
#   vignette                                1080x1920
#   player_<pose>_<frame>                    600x800   pose idle(0-2)/left/down/up/right/miss(0-1)
#   opponent_<pose>_<frame>                  600x800   same poses
#   stage_freeplay, stage_level0..2         1600x1920
#   bg_menu, bg_loading                     1080x1920
#   disc_level0..2, disc_freeplay            512x512
#   button_green/blue/pink/orange/grey       400x160   9-slice, 64px corners
#   button_round                             160x160
#   icon_pause/play/restart/home/vibrate/left/right/settings  128x128  white
#   coin, lock, star                         128x128
#   panel, panel_dark                        400x400   9-slice, 48px corners
#   rate_panel                               900x1070
#   score_frame                              640x160
#   slider_bg, slider_fill                   800x60
#   slider_handle                            128x128
#   logo                                     900x400
#   count_3, count_2, count_1                400x400
#   count_go                                 800x400
#   particle_spark/star/ring/miss             64x64    white, soft
#   disc_glow                                384x384   white halo, tinted
#   ad_interstitial, ad_rewarded            1080x1920
#   ad_banner                               1080x170
#   ad_close                                  96x96

find_program(LB_RSVG_CONVERT rsvg-convert)
if(NOT LB_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: install librsvg2-bin to build the art")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(lb_art_names
  arrow_left arrow_down arrow_up arrow_right
  hold_bar hold_bar_end lane_highlight lane_bg target_line vignette
  stage_freeplay stage_level0 stage_level1 stage_level2 bg_menu bg_loading
  disc_level0 disc_level1 disc_level2 disc_freeplay
  button_green button_blue button_pink button_orange button_grey button_round
  icon_pause icon_play icon_restart icon_home icon_vibrate icon_left icon_right icon_settings
  coin lock star panel panel_dark rate_panel score_frame
  slider_bg slider_fill slider_handle logo
  count_3 count_2 count_1 count_go
  particle_spark particle_star particle_ring particle_miss disc_glow
  ad_interstitial ad_rewarded ad_banner ad_close)
foreach(lane left down up right)
  foreach(state idle press click)
    list(APPEND lb_art_names receptor_${lane}_${state} receptor_safe_${lane}_${state})
  endforeach()
endforeach()
foreach(who player opponent)
  foreach(frame idle_0 idle_1 idle_2 left_0 left_1 down_0 down_1 up_0 up_1 right_0 right_1
          miss_0 miss_1)
    list(APPEND lb_art_names ${who}_${frame})
  endforeach()
endforeach()

get_filename_component(lb_art_tool_dir ${CMAKE_CURRENT_LIST_DIR}/../tools/art ABSOLUTE)
set(lb_art_svg_dir ${CMAKE_BINARY_DIR}/art-svg)
set(lb_art_png_dir ${LB_CONTENT_DIR}/art)
file(GLOB lb_art_tools CONFIGURE_DEPENDS ${lb_art_tool_dir}/*.py)

set(lb_art_svgs)
set(lb_art_pngs)
foreach(name ${lb_art_names})
  list(APPEND lb_art_svgs ${lb_art_svg_dir}/${name}.svg)
  list(APPEND lb_art_pngs ${lb_art_png_dir}/${name}.png)
endforeach()

string(REPLACE ";" "," lb_art_expect "${lb_art_names}")
# One run draws all SVGs; the Ninja rule restats, so untouched files keep
# their PNGs up to date.
add_custom_command(
  OUTPUT ${lb_art_svgs}
  COMMAND ${Python3_EXECUTABLE} ${lb_art_tool_dir}/make_svgs.py
          --out ${lb_art_svg_dir} "--expect=${lb_art_expect}"
  DEPENDS ${lb_art_tools}
  COMMENT "Drawing art SVGs"
  VERBATIM)

foreach(name ${lb_art_names})
  add_custom_command(
    OUTPUT ${lb_art_png_dir}/${name}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lb_art_png_dir}
    COMMAND ${LB_RSVG_CONVERT} -o ${lb_art_png_dir}/${name}.png ${lb_art_svg_dir}/${name}.svg
    DEPENDS ${lb_art_svg_dir}/${name}.svg
    VERBATIM)
endforeach()

add_custom_target(lb_art ALL DEPENDS ${lb_art_pngs})
