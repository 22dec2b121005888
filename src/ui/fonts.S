// The four font files, assembled into read-only data.
  .section .rodata
  .balign 16
  .global tolvane_font_regular
  .global tolvane_font_regular_end
tolvane_font_regular:
  .incbin FONT_REGULAR
tolvane_font_regular_end:
  .balign 16
  .global tolvane_font_bold
  .global tolvane_font_bold_end
tolvane_font_bold:
  .incbin FONT_BOLD
tolvane_font_bold_end:
  .balign 16
  .global tolvane_font_italic
  .global tolvane_font_italic_end
tolvane_font_italic:
  .incbin FONT_ITALIC
tolvane_font_italic_end:
  .balign 16
  .global tolvane_font_mono
  .global tolvane_font_mono_end
tolvane_font_mono:
  .incbin FONT_MONO
tolvane_font_mono_end:
  .section .note.GNU-stack,"",%progbits
