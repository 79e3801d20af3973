# The fuzz targets and the libraries each one links. fuzz/ builds them with libFuzzer;
# tests/fuzz-replay/ builds the same sources with a replay main over fuzz/corpus/<target>/.
set(TIVRANO_FUZZ_TARGETS stream_loader control_walk rle_decoder palette_reader encode_decode vobsub_reader pgs_reader hddvd_reader)
set(TIVRANO_FUZZ_LIBS_stream_loader tivrano_stream tivrano_render tivrano_edit)
set(TIVRANO_FUZZ_LIBS_control_walk tivrano_stream)
set(TIVRANO_FUZZ_LIBS_rle_decoder tivrano_rle)
set(TIVRANO_FUZZ_LIBS_palette_reader tivrano_palette)
set(TIVRANO_FUZZ_LIBS_encode_decode tivrano_rle tivrano_stream)
set(TIVRANO_FUZZ_LIBS_vobsub_reader tivrano_vobsub tivrano_stream)
set(TIVRANO_FUZZ_LIBS_pgs_reader tivrano_pgs)
set(TIVRANO_FUZZ_LIBS_hddvd_reader tivrano_hddvd)
# Folders read as further inputs, besides the target's own corpus (never written to).
set(TIVRANO_FUZZ_INPUT_DIRS_stream_loader "${CMAKE_SOURCE_DIR}/samples" "${CMAKE_SOURCE_DIR}/tests/data/malformed")
