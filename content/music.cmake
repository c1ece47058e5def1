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

# Menu music and sounds: content/sounds.json lists them by what they are
# for (the game reads the same file at run time); each is rendered from a
# score, or is a countdown call spoken by espeak-ng when it is installed
# (else a synth blip). The counts are quick so each is over before the
# next, even when the count-in steps 60/140 s.
set(lb_sound_list ${CMAKE_CURRENT_LIST_DIR}/sounds.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lb_sound_list})
file(READ ${lb_sound_list} lb_sounds)
add_custom_command(
  OUTPUT ${LB_CONTENT_DIR}/sounds.json
  COMMAND ${CMAKE_COMMAND} -E copy ${lb_sound_list} ${LB_CONTENT_DIR}/sounds.json
  DEPENDS ${lb_sound_list}
  VERBATIM)
list(APPEND lb_music_outputs ${LB_CONTENT_DIR}/sounds.json)

find_program(LB_ESPEAK espeak-ng)
if(NOT LB_ESPEAK)
  message(STATUS "espeak-ng not found: the countdown will beep instead of speak")
endif()

string(JSON lb_roles LENGTH "${lb_sounds}")
math(EXPR lb_last_role "${lb_roles} - 1")
foreach(r RANGE ${lb_last_role})
  string(JSON role MEMBER "${lb_sounds}" ${r})
  string(JSON count LENGTH "${lb_sounds}" ${role})
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON file GET "${lb_sounds}" ${role} ${i} file)
    string(JSON score ERROR_VARIABLE no_score GET "${lb_sounds}" ${role} ${i} score)
    set(out ${LB_CONTENT_DIR}/${file})
    get_filename_component(out_dir ${out} DIRECTORY)
    get_filename_component(name ${file} NAME_WE)
    if(NOT no_score)
      add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND lb-synth sound --score ${lb_scores}/${score} --out ${out}
        DEPENDS lb-synth ${lb_scores}/${score}
        COMMENT "Rendering ${file}"
        VERBATIM)
    else()
      string(JSON word GET "${lb_sounds}" ${role} ${i} call)
      string(JSON pitch GET "${lb_sounds}" ${role} ${i} pitch)
      string(JSON wpm GET "${lb_sounds}" ${role} ${i} wpm)
      string(JSON big_flag ERROR_VARIABLE no_big GET "${lb_sounds}" ${role} ${i} big)
      set(big)
      if(NOT no_big AND big_flag)
        set(big --big)
      endif()
      if(LB_ESPEAK)
        # Speech takes stay with the content rules, out of the built content.
        set(wav ${CMAKE_CURRENT_BINARY_DIR}/speech/${name}.wav)
        add_custom_command(
          OUTPUT ${out}
          COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/speech ${out_dir}
          COMMAND ${LB_ESPEAK} -v en-us -s ${wpm} -p 40 -a 180 -w ${wav} ${word}
          COMMAND lb-synth voice --wav ${wav} --pitch ${pitch} ${big} --out ${out}
          DEPENDS lb-synth ${lb_sound_list}
          COMMENT "Rendering countdown call ${name}"
          VERBATIM)
      else()
        add_custom_command(
          OUTPUT ${out}
          COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
          COMMAND lb-synth voice --pitch ${pitch} ${big} --out ${out}
          DEPENDS lb-synth ${lb_sound_list}
          COMMENT "Rendering countdown blip ${name}"
          VERBATIM)
      endif()
    endif()
    list(APPEND lb_music_outputs ${out})
  endforeach()
endforeach()

add_custom_target(lb_music ALL DEPENDS ${lb_music_outputs})
