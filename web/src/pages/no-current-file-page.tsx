import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { FilePlusIcon, PanelLeftIcon } from "lucide-react";
import { typographyH1, typographyP } from "@/components/ui/typography";

export function NoCurrentFilePageView({ t }: { t: TFunction }) {
  return (
    <div className="flex flex-col items-center justify-center gap-4 h-full">
      {/* Within the page's margins, also for a long heading or a Korean sentence. */}
      <div className="flex w-full max-w-2xl flex-col gap-4 px-8">
        <h1 className={typographyH1}>{t("pages.no_current_file_page.title")}</h1>
        <p className={typographyP}>{t("pages.no_current_file_page.description")}</p>
        <p className={typographyP}>
          <PanelLeftIcon size={16} className="inline" /> {t("pages.no_current_file_page.explain_how_to_open_sidebar")}
        </p>
        <p className={typographyP}>
          <FilePlusIcon size={16} className="inline" /> {t("pages.no_current_file_page.explain_how_to_create_file")}
        </p>
      </div>
    </div>
  );
}

export function NoCurrentFilePage() {
  const { t } = useTranslation();
  return <NoCurrentFilePageView t={t} />;
}
