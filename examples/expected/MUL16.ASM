;mul16: hl = de * a, unsigned. uses b and the flags.
;a 0x0d ends each line; a top bit starts each field.

mul16           ld hl,0 ;clear the product
                ld b,8 ;eight bits of a
loop            add hl,hl ;shift the product left
                rla ;next bit of a into carry
                jr nc,skip
                add hl,de ;add the multiplicand
skip            djnz loop
                ret
