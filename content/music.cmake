# Music, sounds and note charts, rendered by lb-synth from content/scores.
# Every content/songs/<id>/song.json needs content/scores/<id>.score; the
# charts and the music come from the same score, so they always agree.

set(lb_scores ${CMAKE_CURRENT_LIST_DIR}/scores)
set(lb_music_outputs)

file(GLOB lb_song_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/songs/*/song.json)
foreach(song_file ${lb_song_files})
  get_filename_component(song_dir ${song_file} DIRECTORY)
  get_filename_component(id ${song_dir} NAME)
  set(score ${lb_scores}/${id}.score)
  if(NOT EXISTS ${score})
    message(FATAL_ERROR "songs/${id}/song.json has no score: expected ${score}")
  endif()
  set(out ${LB_CONTENT_DIR}/songs/${id})
  add_custom_command(
    OUTPUT ${out}/music.ogg ${out}/player.json ${out}/opponent.json
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND lb-synth song --score ${score} --song ${song_file} --out ${out}
    DEPENDS lb-synth ${score} ${song_file}
    COMMENT "Rendering song ${id}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${out}/song.json
    COMMAND ${CMAKE_COMMAND} -E copy ${song_file} ${out}/song.json
    DEPENDS ${song_file}
    VERBATIM)
  list(APPEND lb_music_outputs ${out}/music.ogg ${out}/player.json ${out}/opponent.json ${out}/song.json)
endforeach()

add_custom_command(
  OUTPUT ${LB_CONTENT_DIR}/levels.json
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/levels.json ${LB_CONTENT_DIR}/levels.json
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/levels.json
  VERBATIM)
list(APPEND lb_music_outputs ${LB_CONTENT_DIR}/levels.json)

# Menu music (loops) and the short sounds.
function(lb_render_sound score out)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LB_CONTENT_DIR}/music ${LB_CONTENT_DIR}/sound
    COMMAND lb-synth sound --score ${score} --out ${out}
    DEPENDS lb-synth ${score}
    COMMENT "Rendering ${out}"
    VERBATIM)
endfunction()
lb_render_sound(${lb_scores}/menu.score ${LB_CONTENT_DIR}/music/menu.ogg)
list(APPEND lb_music_outputs ${LB_CONTENT_DIR}/music/menu.ogg)
foreach(name click win miss1 miss2 miss3)
  lb_render_sound(${lb_scores}/sound/${name}.score ${LB_CONTENT_DIR}/sound/${name}.ogg)
  list(APPEND lb_music_outputs ${LB_CONTENT_DIR}/sound/${name}.ogg)
endforeach()

# Countdown calls: spoken by espeak-ng when it is installed, else synth blips.
find_program(LB_ESPEAK espeak-ng)
if(NOT LB_ESPEAK)
  message(STATUS "espeak-ng not found: the countdown will beep instead of speak")
endif()
# name|word|pitch of the hit|words per minute: the counts are quick so each
# is over before the next, even when the count-in steps 60/140 s.
set(lb_calls "count3|three|67|190" "count2|two|69|190" "count1|one|71|190" "go|go|76|150")
foreach(call ${lb_calls})
  string(REPLACE "|" ";" parts ${call})
  list(GET parts 0 name)
  list(GET parts 1 word)
  list(GET parts 2 pitch)
  list(GET parts 3 wpm)
  set(out ${LB_CONTENT_DIR}/sound/${name}.ogg)
  set(big)
  if(name STREQUAL "go")
    set(big --big)
  endif()
  if(LB_ESPEAK)
    set(wav ${CMAKE_CURRENT_BINARY_DIR}/speech/${name}.wav)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/speech ${LB_CONTENT_DIR}/sound
      COMMAND ${LB_ESPEAK} -v en-us -s ${wpm} -p 40 -a 180 -w ${wav} ${word}
      COMMAND lb-synth voice --wav ${wav} --pitch ${pitch} ${big} --out ${out}
      DEPENDS lb-synth
      COMMENT "Rendering countdown call ${name}"
      VERBATIM)
  else()
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${LB_CONTENT_DIR}/sound
      COMMAND lb-synth voice --pitch ${pitch} ${big} --out ${out}
      DEPENDS lb-synth
      COMMENT "Rendering countdown blip ${name}"
      VERBATIM)
  endif()
  list(APPEND lb_music_outputs ${out})
endforeach()

add_custom_target(lb_music ALL DEPENDS ${lb_music_outputs})
