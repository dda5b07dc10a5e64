# The GPU cost tool on two cases: its work folder goes first (so nothing of an
# earlier run can pass for this one's), then the run must finish, compile
# every draw for both families and print the main pass, the clears, the
# host's upload and the frame's total, with no loop left in any listing, and
# with the reveal on its motion-history pass into an RG16 target.
# -DTOOL=qiv_gpu_cost -DWORK=folder
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${TOOL} --cases Defaults,Motion --sizes 1920x1080 --work ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gpu cost tool failed (${rc})")
endif()
if(NOT EXISTS ${WORK}/manifest)
  message(FATAL_ERROR "no programs were compiled")
endif()
foreach(expect "\nDefaults 1920x1080\n" "\nmain +1 " "\ninput_stabiliser +1 " "\nclear +[0-9]+ "
               "\ninput_upload +1 " "\nframe( +[0-9.]+)+\n" "\npassthrough copy +[0-9.]+"
               "\nMotion 1920x1080\n" "\nmotion_history +1 +[0-9.]+ RG16 ")
  if(NOT out MATCHES "${expect}")
    message(FATAL_ERROR "no line matching '${expect}'")
  endif()
endforeach()
# A loop left in a listing counts once: navi21's loops column (the
# fourteenth word of a pass's line) must be 0.
string(REGEX MATCHALL "\n[a-z_]+ +[0-9]+ +[0-9.]+ +[A-Z0-9]+ +[0-9.]+ +\\| +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ +[1-9]" left "${out}")
if(left)
  message(FATAL_ERROR "loops left in the listing: ${left}")
endif()
