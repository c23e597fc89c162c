import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { typographyH1, typographyP } from "@/components/ui/typography";
import { useResetPassword, type ResetPasswordState } from "./use-reset-password";

export function ResetPasswordPageView({ t, state }: { t: TFunction; state: ResetPasswordState }) {
  const { password, setPassword, loading, message, error, handleSubmit } = state;
  return (
    <div className="flex flex-col items-center justify-center h-full">
      <div className="flex flex-col gap-4">
        <h1 className={typographyH1}>{t("pages.reset_password_page.title")}</h1>
        <p className={typographyP}>{t("pages.reset_password_page.description")}</p>
        <form className="flex flex-col gap-4" onSubmit={(e) => void handleSubmit(e)}>
          <Input
            type="password"
            required
            placeholder="********"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <Button type="submit" disabled={loading}>
            {loading ? t("pages.reset_password_page.loading") : t("pages.reset_password_page.submit")}
          </Button>
        </form>
        {message && <p className="auth-success">{message}</p>}
        {error && <p className="auth-error">{error}</p>}
      </div>
    </div>
  );
}

export function ResetPasswordPage() {
  const { t } = useTranslation();
  const state = useResetPassword();
  return <ResetPasswordPageView t={t} state={state} />;
}
