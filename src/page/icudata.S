// ICU's converter data for the static build, under the entry point ICU
// links against in place of its full data library.
  .section .rodata
  .balign 16
  .global ICU_DATA_SYMBOL
  .type ICU_DATA_SYMBOL, %object
ICU_DATA_SYMBOL:
  .incbin ICU_DATA_FILE
  .section .note.GNU-stack,"",%progbits
