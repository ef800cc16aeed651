; VORTANO.EXE, the demo game of vballs: a small real-mode DOS program that
; does to the game's files what the real game would try to do, and reports
; what happened, so that a run of vballs can be watched and checked.
;
; It prints which NUMBALLS line it found in USER.TXT, tries to write every
; SCORE*.DAT, to change PARAM.DAT (creating it when it is absent, as it is
; while vballs has moved it aside) and to change USER.TXT, and reports each
; refusal with its DOS error code. The report goes to the screen and to
; RESULT.TXT, since a headless DOSBox shows no screen. It never waits for a
; key: DOSBox started without a display receives none.
;
; Built with `nasm -f bin`: the MZ header is written out here, with one
; 64 KiB segment for code, data, buffers and stack and no relocations.

bits 16
cpu 8086

FILE_BUFFER_SIZE equ 0xA000
STACK_TOP        equ 0xFFFE

section mzheader start=0 vstart=0
  db 'MZ'
  dw (IMAGE_SIZE + 32) % 512            ; bytes in the last 512-byte page
  dw (IMAGE_SIZE + 32 + 511) / 512      ; pages in the file, the last one partial
  dw 0                                 ; relocation entries
  dw 2                                 ; header size in paragraphs
  dw 0x1000 - ((IMAGE_SIZE + 15) / 16)  ; paragraphs needed beyond the image: 64 KiB in all
  dw 0xFFFF                            ; paragraphs wanted at most
  dw 0                                 ; SS, relative to the image
  dw STACK_TOP                         ; SP
  dw 0                                 ; checksum, unused
  dw start                             ; IP
  dw 0                                 ; CS, relative to the image
  dw 0x1C                              ; offset of the (empty) relocation table
  dw 0                                 ; overlay number
  times 32 - ($ - $$) db 0

section image follows=mzheader vstart=0

start:
  mov ax, cs
  mov ds, ax
  mov es, ax
  cld
  mov word [report_length], 0

  mov dx, dta                          ; keep the find results out of the PSP
  mov ah, 0x1A
  int 0x21

  mov si, text_title
  call emit_line
  call report_numballs_line
  call try_score_files
  call try_param_file
  mov dx, name_user
  call try_append_to
  call summarise

  ; The report: to the screen, then to RESULT.TXT.
  mov bx, 1
  mov cx, [report_length]
  mov dx, report
  mov ah, 0x40
  int 0x21
  mov dx, name_result
  xor cx, cx
  mov ah, 0x3C
  int 0x21
  jc .exit
  mov bx, ax
  mov cx, [report_length]
  mov dx, report
  mov ah, 0x40
  int 0x21
  mov ah, 0x3E
  int 0x21
.exit:
  mov ax, 0x4C00
  int 0x21

; Reads USER.TXT and reports its first line that starts with NUMBALLS.
report_numballs_line:
  mov si, text_numballs
  call emit
  mov dx, name_user
  mov ax, 0x3D00                       ; open for reading
  int 0x21
  jnc .opened
  push ax
  mov si, text_unreadable
  call emit
  pop ax
  call emit_number
  mov si, text_refused_end
  call emit_line
  ret
.opened:
  mov bx, ax
  mov dx, file_buffer
  mov cx, FILE_BUFFER_SIZE
  mov ah, 0x3F
  int 0x21
  jnc .read
  xor ax, ax
.read:
  mov [file_length], ax
  mov ah, 0x3E
  int 0x21

  mov si, file_buffer
  mov bx, file_buffer
  add bx, [file_length]                ; BX: the end of what was read
.line_start:
  mov cx, bx
  sub cx, si
  cmp cx, 8
  jb .none
  push si
  mov di, key_numballs
  mov cx, 8
  repe cmpsb
  pop si
  je .found
.skip_line:                            ; to the byte after the next CR or LF
  cmp si, bx
  jae .none
  lodsb
  cmp al, 13
  je .line_start
  cmp al, 10
  je .line_start
  jmp .skip_line
.found:
  mov cx, 80                           ; at most this much of the line is shown
.copy:
  cmp si, bx
  jae .copied
  lodsb
  cmp al, 13
  je .copied
  cmp al, 10
  je .copied
  cmp al, 26
  je .copied
  cmp al, 32
  jae .keep
  mov al, '?'                          ; control bytes stay off the report
.keep:
  call emit_char
  loop .copy
.copied:
  call emit_crlf
  ret
.none:
  mov si, text_none
  call emit_line
  ret

; Tries to write every SCORE*.DAT, each reported on its own line.
try_score_files:
  mov dx, pattern_scores
  xor cx, cx
  mov ah, 0x4E
  int 0x21
  jc .no_scores
.next:
  mov dx, dta + 0x1E                   ; the found name
  call try_append_to
  mov ah, 0x4F
  int 0x21
  jnc .next
  ret
.no_scores:
  mov si, text_no_scores
  call emit_line
  ret

; PARAM.DAT is changed where it exists and created where it does not.
try_param_file:
  mov dx, name_param
  mov ax, 0x3D02
  int 0x21
  jnc .append_here
  cmp ax, 2
  jne .open_refused
  mov dx, name_param
  xor cx, cx
  mov ah, 0x3C
  int 0x21
  jc .create_refused
  mov bx, ax
  mov dx, name_param
  mov si, text_created
  jmp write_game_line
.append_here:
  mov dx, name_param
  jmp append_opened
.open_refused:
.create_refused:
  mov dx, name_param
  jmp report_refusal

; DX: a file name. Opens the file for writing, adds a line at its end and
; reports "NAME: written", or "NAME: write refused (DOS error N)".
try_append_to:
  push dx
  mov ax, 0x3D02                       ; open for reading and writing
  int 0x21
  pop dx
  jc report_refusal
append_opened:                         ; BX: the open handle, DX: its name
  mov bx, ax
  push dx
  mov ax, 0x4202                       ; to the end
  xor cx, cx
  xor dx, dx
  int 0x21
  pop dx
  mov si, text_written
write_game_line:                       ; BX: handle, DX: name, SI: success text
  push dx
  push si
  mov dx, text_game_line
  mov cx, text_game_line_length
  mov ah, 0x40
  int 0x21
  pop si
  pop dx
  jc .write_failed
  cmp ax, text_game_line_length
  jne .disk_full
  push si
  mov si, dx
  call emit
  pop si
  call emit_line
  jmp .close
.disk_full:
  mov ax, 0x27                         ; DOS: disk full
.write_failed:
  push ax
  mov ah, 0x3E
  int 0x21
  pop ax
  jmp report_refusal
.close:
  mov ah, 0x3E
  int 0x21
  ret

; DX: a file name, AX: the DOS error code.
report_refusal:
  inc word [refusals]
  push ax
  mov si, dx
  call emit
  mov si, text_refused
  call emit
  pop ax
  call emit_number
  mov si, text_refused_end
  call emit_line
  ret

summarise:
  mov si, text_refusals
  call emit
  mov ax, [refusals]
  call emit_number
  call emit_crlf
  ret

; The report buffer. SI: a NUL-terminated text; AL: a byte; AX: a number.
emit_line:
  call emit
emit_crlf:
  mov al, 13
  call emit_char
  mov al, 10
  jmp emit_char
emit:
  lodsb
  test al, al
  jz .done
  call emit_char
  jmp emit
.done:
  ret
emit_char:
  mov di, [report_length]
  cmp di, REPORT_SIZE
  jae .full
  mov [report + di], al
  inc word [report_length]
.full:
  ret
emit_number:
  xor cx, cx
  mov bx, 10
.divide:
  xor dx, dx
  div bx
  push dx
  inc cx
  test ax, ax
  jnz .divide
.digit:
  pop ax
  add al, '0'
  call emit_char
  loop .digit
  ret

text_title:       db 'VORTANO BALLS! demo game for vballs', 0
text_numballs:    db 'NUMBALLS line read: ', 0
text_none:        db '(none)', 0
text_unreadable:  db '(USER.TXT unreadable, DOS error ', 0
text_no_scores:   db 'SCORE*.DAT: none found', 0
text_written:     db ': written', 0
text_created:     db ': created', 0
text_refused:     db ': write refused (DOS error ', 0
text_refused_end: db ')', 0
text_refusals:    db 'Refused writes: ', 0
text_game_line:   db 'VORTANO was here', 13, 10
text_game_line_length equ $ - text_game_line
key_numballs:     db 'NUMBALLS'
name_user:        db 'USER.TXT', 0
name_param:       db 'PARAM.DAT', 0
name_result:      db 'RESULT.TXT', 0
pattern_scores:   db 'SCORE*.DAT', 0
refusals:         dw 0

image_end:
IMAGE_SIZE equ image_end - start

REPORT_SIZE equ 2048

absolute image_end
alignb 2
report_length: resw 1
file_length:   resw 1
dta:           resb 128
report:        resb REPORT_SIZE
file_buffer:   resb FILE_BUFFER_SIZE
bss_end:

section image
  times -((bss_end - start) > STACK_TOP - 0x1000) db 0  ; the stack keeps 4 KiB of its own

