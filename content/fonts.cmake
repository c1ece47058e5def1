# Fonts: copied into the built content from their Debian packages
# (fonts-league-spartan for headings, fonts-dejavu-core for the rest;
# tools/setup.sh installs them), each with its package's licence.
set(lb_font_dir ${LB_CONTENT_DIR}/fonts)
find_file(LB_FONT_DISPLAY LeagueSpartan-Bold.otf
  PATHS /usr/share/fonts/opentype/league-spartan /usr/share/fonts/truetype/league-spartan NO_DEFAULT_PATH)
find_file(LB_FONT_BODY DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH)
find_file(LB_FONT_BODY_BOLD DejaVuSans-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH)
foreach(f LB_FONT_DISPLAY LB_FONT_BODY LB_FONT_BODY_BOLD)
  if(NOT ${f})
    message(FATAL_ERROR "${f}: font not found; install fonts-league-spartan and fonts-dejavu-core (tools/setup.sh)")
  endif()
endforeach()
set(lb_font_copies
  "${LB_FONT_DISPLAY}|LeagueSpartan-Bold.otf"
  "${LB_FONT_BODY}|DejaVuSans.ttf"
  "${LB_FONT_BODY_BOLD}|DejaVuSans-Bold.ttf"
  "/usr/share/doc/fonts-league-spartan/copyright|LICENSE-LeagueSpartan.txt"
  "/usr/share/doc/fonts-dejavu-core/copyright|LICENSE-DejaVu.txt")
set(lb_font_outputs)
foreach(pair ${lb_font_copies})
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 from)
  list(GET parts 1 name)
  add_custom_command(OUTPUT ${lb_font_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lb_font_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${from} ${lb_font_dir}/${name}
    DEPENDS ${from}
    COMMENT "Font content: ${name}")
  list(APPEND lb_font_outputs ${lb_font_dir}/${name})
endforeach()
add_custom_target(lb_fonts ALL DEPENDS ${lb_font_outputs})
