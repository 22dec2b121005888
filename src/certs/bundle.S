// The public root bundle, assembled into read-only data.
  .section .rodata
  .global tolvane_root_bundle
  .global tolvane_root_bundle_end
  .balign 16
tolvane_root_bundle:
  .incbin ROOTS_PEM
tolvane_root_bundle_end:
  .byte 0
  .section .note.GNU-stack,"",%progbits
